// The saved login list in [LoginInfo] of the main ini: up to 20 servers,
// most recent first, each with its user name and an optionally remembered
// password (scrambled with the key, then Base64 with its zero byte).
#pragma once

#include "afxwin.h"

#define SAVED_LOGIN_MAX 20
#define PASS_KEY_LEN 32

// The scrambling key: [LoginInfo] PassKey of ini (31 characters used),
// by default the one every earlier build used.
void LoadPassKey(const char* ini, char key[PASS_KEY_LEN]);
// XOR with the key; FALSE and the buffer unchanged above 32 bytes. The same
// call scrambles and unscrambles.
BOOL ScramblePasswordWith(char* buffer, int length, const char key[PASS_KEY_LEN]);
// Remembered form of a password (empty for an empty password).
CString EncodeSavedPassword(const CString& password, const char key[PASS_KEY_LEN]);
// The whole decoded block but its final zero byte is unscrambled, so a
// character equal to the key character (scrambled to 0) survives.
CString DecodeSavedPassword(const char* text, const char key[PASS_KEY_LEN]);

struct SavedLogin {
  CString server;  // "address:label" or a plain server text
  CString user;
  CString pass;  // remembered form, or empty
};

// Reads entries 0 .. serverNum-1 (at most 20).
int ReadSavedLogins(const char* ini, SavedLogin out[SAVED_LOGIN_MAX]);

// Entry 0 as the automatic login uses it.
struct FirstSavedLogin {
  CString address;  // the server text before its first ':', if it has one
  CString user;
  CString password;  // decoded
};
// FALSE (out untouched) when the list is empty.
BOOL ReadFirstSavedLogin(const char* ini, FirstSavedLogin& out);
// Puts entry first, moves the others down one (whatever their length),
// drops an older entry with the same server and any past the 20th, writes
// serverNum, AutoLogin and SavePass. The ini stays readable by its owner only.
void StoreSavedLogin(const char* ini, const SavedLogin& entry, BOOL savePass, BOOL autoLogin);
// Owner-only permissions for a file that holds remembered passwords.
void MakeOwnerOnly(const char* winPath);
