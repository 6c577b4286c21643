#include "extract.h"

#include "ApkFile.h"
#include "debug.h"

void extract_apk_test(const std::string &apk_path, const std::string &out_dir)
{
    ApkFile apk;
    // A failed load has printed its own messages.
    if (!apk.LoadFromFile(apk_path, true))
        return;
    if (!apk.Extract(out_dir, ""))
        DebugPrintf("Extract failed.\n");
}
