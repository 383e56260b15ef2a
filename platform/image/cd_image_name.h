// Where the data files a disc image names are found. Burners and rippers
// write names relative to the image's folder, or absolute ones from the
// machine that made the image (often another machine's, such as
// C:\Rips\Album\disc.bin); backslashes separate folders as on Windows.
#pragma once

#include <string>

struct cd_image_name {
    std::string path;  // the file to open; empty when there is none
    std::string note;  // one line when the file was found under another name, or empty
};

// The file that `name`, as written in the image at `image_path`, stands for:
// - a relative name from the image's folder (where that exact name is
//   missing, a name that differs only in case);
// - an absolute name that exists, as it is;
// - an absolute name that does not exist, by its base name beside the
//   image, with the note `note: FILE "NAME" read as BASE beside the sheet`.
cd_image_name cd_image_resolve_name(const std::string& image_path, const std::string& name);

// The folder of the image at `image_path` ("." for a bare file name).
std::string cd_image_folder(const std::string& image_path);
