#include "bitmap/opening_code_posix.h"

#include <cerrno>

#include "screen/failure_codes.h"

namespace bmp16 {

std::int16_t opening_code_for_errno(int err, bool directory_exists) {
  switch (err) {
    case ENOENT: return directory_exists ? kFileNotFound : kPathNotFound;
    case ENOTDIR: return kPathNotFound;
    case ENAMETOOLONG:
    case EILSEQ:
    case EINVAL: return kBadFileName;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    // Someone else holds the file: a lease (EWOULDBLOCK), a device opened
    // for exclusive use, a program being written.
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return kPermissionDenied;
    // Refused: no permission, a directory, a socket (ENXIO), a device file
    // with no device behind it.
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENXIO:
    case ENODEV: return kPathFileAccessError;
    case ENOMEDIUM: return kDiskNotReady;
    case EMEDIUMTYPE: return kDiskMediaError;
    // The device or the file system failed: a read error, a damaged file
    // system, a network file system that lost the file or its server.
    case EIO:
    case EUCLEAN:
    case EBADMSG:
    case ESTALE:
    case EREMOTEIO:
    case ENOLINK: return kDeviceIoError;
    // Anything else (a loop of symbolic links, a file too large, no memory
    // in the kernel): the system refuses for a reason of its own.
    default: return kFileNotFound;
  }
}

}  // namespace bmp16
