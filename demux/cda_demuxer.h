// The "CDA" input format: the tracks of an audio CD, named by their track
// files (D:\Track01.cda), as one 44,100 Hz stereo stream of raw CD-DA sectors.
#pragma once

#include "abi/framework.h"

class cd_track_reader;

// The per-file private context the framework allocates (priv_data_size
// bytes, zero-filled). It owns the file's current reader.
struct cda_context {
    cd_track_reader* reader;
};

extern AVInputFormat cda_demuxer;
