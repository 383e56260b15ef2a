#include "platform/cd_source_check.h"

#include <sys/stat.h>

__attribute__((visibility("default"))) std::string cd_source_refusal(const char* path)
{
    struct stat st {};
    if (::stat(path, &st) != 0)
        return {};
    if (S_ISFIFO(st.st_mode))
        return std::string(path) + " is a FIFO, not a file";
    if (S_ISSOCK(st.st_mode))
        return std::string(path) + " is a socket, not a file";
    // Optical drives are block devices on Linux (/dev/sr0); character
    // devices are terminals, SCSI generic nodes and the like.
    if (S_ISCHR(st.st_mode))
        return std::string(path) + " is a character device, not a file or an optical drive";
    if (S_ISDIR(st.st_mode))
        return std::string(path) + " is a folder, not a file";
    return {};
}
