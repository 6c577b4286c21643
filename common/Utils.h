// The toolbox of free functions that every part of the program uses.
#ifndef UTILS_H
#define UTILS_H

#include "UtilsFile.h"
#include "UtilsPath.h"
#include "UtilsText.h"
#include "UtilsEncoding.h"
#include "UtilsCrypto.h"
#include "UtilsXml.h"

#endif
