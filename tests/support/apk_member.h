// A member of a loaded archive as text, for comparing in tests and fuzz
// targets.
#ifndef TEST_APK_MEMBER_H
#define TEST_APK_MEMBER_H

#include <string>

#include "ApkFile.h"

namespace test
{

// The member's bytes through the buffer form of ApkFile::Extract;
// "<missing PATH>" when it gives none.
std::string member_text(const ApkFile &apk, const std::string &path);

} // namespace test

#endif
