#include "debug.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "platform.h"

namespace
{

int debug_level = 0;
FILE *outf = nullptr;

const size_t BUFFER_SIZE = 1024;

// The log keeps CR LF line ends, as a text-mode file does on the console's
// home platform: each "\n" of a message is stored as "\r\n".
void write_log(const char *text)
{
    for (const char *p = text; *p; p++)
    {
        if (*p == '\n')
            fputc('\r', outf);
        fputc(*p, outf);
    }
}

int vprint(FILE *console, const char *format, va_list args)
{
    char *buf = new (std::nothrow) char[BUFFER_SIZE];
    if (!buf)
        return 0;

    int len = vsnprintf(buf, BUFFER_SIZE, format, args);
    if (len < 0)
        buf[0] = 0;

    fputs(buf, console);

    if (!outf)
        outf = Platform::OpenFile("log.txt", "wb");
    if (outf)
        write_log(buf);

    delete[] buf;
    return len;
}

} // namespace

int DebugPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int r = vprint(stderr, format, args);
    va_end(args);
    return r;
}

int UserPrintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int r = vprint(stdout, format, args);
    va_end(args);
    return r;
}

int set_debug_level(int level)
{
    int old = debug_level;
    debug_level = level;
    return old;
}

int mod_debug_level(int delta)
{
    int old = debug_level;
    debug_level = old + delta;
    return old;
}
