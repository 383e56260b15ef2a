// The parser's own parts, shared by its files: the readers of the values
// options take and of the operands the command line names, and the settling
// of the mode once every argument is read.
#pragma once

#include <string>

#include "cdaconv/cli/cli.h"

// Seconds as "[[hh:]mm:]ss[.frac]": plain seconds (any number of them), or
// with minutes and hours before, each field after the first below 60.
bool cli_parse_seconds(const char* text, double* out);

// "X:=PATH", the letter in either case.
bool cli_parse_drive(const std::string& text, cli_drive_mapping* out);

// "D:", "D:\" or "D:/".
bool cli_is_drive(const std::string& text);

// "D:" for a drive given as "d:", "D:\" or "D:/".
void cli_drive_name(std::string& drive);

// The mode and its operands, once every argument is read. Returns an empty
// string, or what is wrong with the command line.
std::string cli_settle(cli_scan& scan, cli_options* out);
