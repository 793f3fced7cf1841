/*
 * Checks the mapping from system error numbers to opening codes against a written-out table, then
 * repeats a few with the directory missing.
 */
#include "bitmap/opening_code_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace bmp16 {
namespace {

// Every errno that open() for reading and fstat() can give on Linux.
TEST(OpeningCode, EachErrnoGetsItsCodeFromTheTable) {
  struct Case {
    int err;
    int code;
  };
  // EWOULDBLOCK is the same number as EAGAIN on Linux, so it takes that branch. ELOOP and those
  // after it have no branch of their own and get the default, 53.
  const Case cases[] = {
      {ENOENT, 53},       {ENOTDIR, 76},     {ENAMETOOLONG, 64}, {EILSEQ, 64},     {EINVAL, 64},
      {EMFILE, 67},       {ENFILE, 67},      {EWOULDBLOCK, 70},  {EBUSY, 70},      {ETXTBSY, 70},
      {EACCES, 75},       {EPERM, 75},       {EISDIR, 75},       {ENXIO, 75},      {ENODEV, 75},
      {ENOMEDIUM, 71},    {EMEDIUMTYPE, 72}, {EIO, 57},          {EUCLEAN, 57},    {EBADMSG, 57},
      {ESTALE, 57},       {EREMOTEIO, 57},   {ENOLINK, 57},      {ELOOP, 53},      {EOVERFLOW, 53},
      {EFBIG, 53},        {ENOMEM, 53},      {EFAULT, 53},       {EBADF, 53},      {EROFS, 53},
      {ENOSPC, 53},       {EDQUOT, 53},      {EEXIST, 53},       {EOPNOTSUPP, 53}, {EINTR, 53},
  };
  for (const Case& c : cases) {
    // The directory is said to exist, so ENOENT gives 53 here.
    EXPECT_EQ(opening_code_for_errno(c.err, true), c.code) << std::strerror(c.err);
  }
  // Only a missing file tells the two apart.
  EXPECT_EQ(opening_code_for_errno(ENOENT, false), 76);
  EXPECT_EQ(opening_code_for_errno(ENOTDIR, false), 76);
  // A device error keeps its code whatever the directory flag says.
  EXPECT_EQ(opening_code_for_errno(EIO, false), 57);
}

}  // namespace
}  // namespace bmp16
