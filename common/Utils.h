// The toolbox of free functions that every part of the program uses.
#ifndef UTILS_H
#define UTILS_H

#include "UtilsFile.h"
#include "UtilsPath.h"
#include "UtilsText.h"
#include "UtilsEncoding.h"
#include "UtilsExeVersion.h"
#include "UtilsCrypto.h"
#include "UtilsProcess.h"
#include "UtilsRandom.h"
#include "UtilsRegistry.h"
#include "UtilsSystem.h"
#include "UtilsXml.h"

#endif
