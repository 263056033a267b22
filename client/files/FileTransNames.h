// The names a file transfer carries and the local names it writes:
// transfer ids as GUID text, offered names made safe for the receive
// folder, and names shortened to what an offer record can carry.
#pragma once

#include <string>

#include "windows.h"

// Longest offered name an offer record carries: its total length (name + 44)
// is kept in a signed byte by the peers.
#define FILE_OFFER_NAME_MAX 84
// Longest local path the file-transfer library takes (with its zero: 260).
#define FILE_PATH_MAX 259

#include "GuidText.h"

// A new transfer id as its GUID text.
std::string NewTransferID();

// The offered name as a file name of the receive folder: only its last
// component (after '\' or '/'); empty when it cannot be one (empty, "." or
// "..", a control character, a byte sequence not valid in the code page).
std::string SafeOfferName(const char* szName, size_t nLength);

// The name shortened to at most nMax bytes, keeping its extension where it
// fits, cut on a whole character of the code page.
std::string ShortenName(const std::string& name, size_t nMax);

// A path "<folder>\<name>" for a new download that names no existing file:
// the name as it is, else "name (2).ext", "name (3).ext"... The file is
// created empty, so that two downloads never pick the same name; the whole
// path stays within FILE_PATH_MAX (the name is shortened when needed).
// Empty when no file could be created.
std::string ReserveReceivePath(const char* szFolder, const std::string& name);
