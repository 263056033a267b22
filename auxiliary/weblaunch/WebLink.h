// The web link that starts the program from a page: what the launcher
// control's XERun(szAppID, szParam) takes, carried in a URL of the
// "velmora" scheme:
//
//   velmora:run?app=Velmora&param=conf.example.org%20alice%20Secret-1%20101
//   velmora://run/?app=Velmora
//
// A link is untrusted input: every byte is checked, nothing in it reaches a
// shell, and the parameter string is taken only in the form the main
// program's command line has (server, user, password, conference id, flag,
// event name), each word checked for its type, length and characters.
//
//   weblink::Link link;
//   std::string why;
//   if (!weblink::ParseLink(text, &link, &why)) refuse(why);
//   weblink::LoginWords words;
//   if (!weblink::CheckLoginWords(link.param, &words, &why)) refuse(why);
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace weblink {

// The scheme a desktop entry registers (x-scheme-handler/velmora).
inline constexpr char kScheme[] = "velmora";
// A whole link, and the command line the control builds ("program param").
inline constexpr size_t kLinkMax = 2048;
inline constexpr size_t kCommandMax = 2048;
// An application id, as a value name under Software\Velmora.
inline constexpr size_t kAppIdMax = 64;
// The main program's fields (its command-line texts and event name).
inline constexpr size_t kTextMax = 259;
inline constexpr size_t kEventMax = 39;

struct Link {
  std::string app;    // the application id
  std::string param;  // the parameter string, decoded ("" when absent)
  bool hasParam = false;
};

// Reads a link: scheme "velmora" (any case), an optional "//", the action
// "run" (an optional "/" after it), then "?" and the query: "app" once,
// "param" at most once, nothing else. Values are percent-decoded; the
// decoded text must be UTF-8 without control characters. FALSE with the
// reason in *why.
bool ParseLink(const std::string& text, Link* out, std::string* why);

// The parameter string split on blanks as the control splits it, each word
// checked as the main program's command line takes it:
//   no words, SERVER, or SERVER USER  the program starts with its login dialog
//   SERVER USER PASSWORD [CONF [FLAG [EVENT]]]
// SERVER: one to eight host names or dotted IPv4 addresses joined by ";"
// (the program's server list); USER: printable, not starting with "-";
// PASSWORD: the password itself, which is handed to the program on its
// standard input, never in its arguments ("-", the program's word for
// reading it there, is refused: a browser gives the handler no input);
// CONF and FLAG: decimal numbers of 32 bits; EVENT: letters, digits, "_".
struct LoginWords {
  std::vector<std::string> args;  // the program's arguments (password as "-")
  std::string password;           // "" when no login is given
  bool passwordGiven = false;
};
bool CheckLoginWords(const std::string& param, LoginWords* out, std::string* why);

// One host of the server list: a dotted IPv4 address or a DNS name.
bool IsHostName(const std::string& host);

// Set to "1" in the environment of the program a link starts: the program
// then keeps its saved logins as they are (a page must not put its server
// at the top of the login dialog's list).
inline constexpr char kLinkLoginVariable[] = "VELMORA_LINK_LOGIN";

// What the handler says when it refuses a link, with the reason.
std::string RefusalText(const std::string& why);

// The desktop entry that makes HANDLER (an absolute path) the desktop's
// program for velmora: links. Its Exec word is the path as the desktop-entry
// rules write an argument: "%" doubled, quoted only when the path holds a
// character those rules reserve (a quoted word confuses simple readers such
// as xdg-open's generic mode), then escaped as a string value.
std::string DesktopEntry(const std::string& handler);

// The name of the desktop entry DesktopEntry's text is written to.
inline constexpr char kEntryName[] = "velmora-weblaunch.desktop";

// The text of a mimeapps.list (the user's choices of programs per type)
// without this handler: the entry is taken out of every velmora: line, and
// a line left without entries goes. Everything else stays as it was.
std::string MimeAppsWithoutHandler(const std::string& text);

}  // namespace weblink
