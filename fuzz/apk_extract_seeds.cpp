// Seeds of the archive extraction target: the tests' sample archives.
#include "apk_writer.h"

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    return test::write_sample_archives(argv[1]) ? 0 : 1;
}
