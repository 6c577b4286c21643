// The XML form of a table.
#include "GopFile.h"

TiXmlDocument *GopFile::Decompile() const
{
    return nullptr;
}

bool GopFile::Compile(TiXmlDocument *, bool)
{
    Reset();
    return false;
}
