// What a drive reads of a disc beside its table of contents, through the
// Windows CD-ROM requests: the CD-Text of the lead-in (IOCTL_CDROM_READ_TOC_EX
// in the CD-Text format), the catalog number and each track's ISRC (the Q
// sub-channel's, IOCTL_CDROM_READ_Q_CHANNEL). The requests go through
// `request`, DeviceIoControl on the drive for the platform backend.
#pragma once

#include <string>

#include "platform/cd_disc_text.h"
#include "platform/win32/windows_cdrom.h"

// Sends device request `code` with `in` and reads its answer into `out`;
// false when the drive refuses it.
using cd_win32_request = bool (*)(void* context, DWORD code, void* in, DWORD in_bytes, void* out,
                                  DWORD out_bytes, DWORD* returned);

// The text of a disc of tracks `first` to `last`. A request the drive
// refuses gives nothing of its kind; CD-Text that cannot be read is left out
// and *error says why (empty otherwise).
cd_disc_text cd_win32_disc_text(cd_win32_request request, void* context, int first, int last,
                                std::string* error);

// The one line that warns of the disc's CD-Text ("warning: ...") when the
// drive gives a block that cannot be read; empty when it reads or there is
// none. Asks the drive for the CD-Text alone.
std::string cd_win32_text_warning(cd_win32_request request, void* context, int first, int last);
