// The in-process loops of cda_bench_tasks: each opens tracks or decodes a
// stream through the framework and the real cda.plg, and prints its figures
// on one line of standard output for cda_bench to read.
#pragma once

// cda_bench_tasks open TRACK COUNT: COUNT probes and opens of TRACK (after
// one open that is not counted), each closed again. Prints
// "opens COUNT median_us MIN_us MAX_us".
int bench_task_open(int argc, char** argv);

// cda_bench_tasks floor IMAGE COUNT: the drive work an open needs, done with
// libcdio directly: two drive opens with their tables of contents and one
// eight-sector read. Prints "floor COUNT median_us MIN_us MAX_us".
int bench_task_floor(int argc, char** argv);

// cda_bench_tasks read TRACK: opens TRACK, reads every packet and decodes it
// with the stream's decoder. Prints "packets N bytes B".
int bench_task_read(int argc, char** argv);

// cda_bench_tasks dts STREAM: decodes the raw stream file in 9,408-byte
// packets with the framework's decoder for CODEC_ID_DTS. Prints
// "dts audio_seconds S decode_seconds D".
int bench_task_dts(int argc, char** argv);

// Loads cda.plg from the program's own folder; false with a message on stderr.
bool bench_load_plugin(const char* program);
