// SPDX-License-Identifier: GPL-3.0-or-later
// A base file and its history, read whole for a copy to a server base, and written whole from
// a server base's copy: how a club moves its base to a server and takes a plain backup out.
// The file side keeps the file protocol (files/PROTOCOL.md); the server side: PROTOCOL.md here.
#pragma once

#include "server/serverbase.h"

#include <string>

// The base's questions left (copies of asked questions left out, as every window leaves them
// out) and its history's events, oldest first. The base is read before its history: a draw
// made between the two is in the history, and its questions are left out as asked. Throws as
// BaseFile::load does, and EFOpenError for a history that cannot be read.
BaseContents readFileBase(const std::string &path);

// Makes the base file and its history from `contents`, each through a temporary file that
// replaces its target only once complete. Throws EBaseNotEmpty where the base holds questions
// or its history events (nothing is written); EFCreateError and EWriteError where writing fails,
// and then neither file is left changed.
void writeFileBase(const std::string &path, const BaseContents &contents);
