// Winsock TCP/IP extras: getaddrinfo, inet_pton and inet_ntop come with
// winsock2.h (POSIX), so this header only completes the Windows names.
#pragma once

#include "winsock2.h"

typedef struct addrinfo ADDRINFO, *LPADDRINFO;
typedef struct sockaddr_in6 SOCKADDR_IN6, *PSOCKADDR_IN6;
