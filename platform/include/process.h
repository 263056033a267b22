// Thread start of the C runtime: the same threads as CreateThread (the
// handle is a kernel handle, waitable, closed with CloseHandle).
#pragma once

#include "winbase.h"

typedef unsigned(__stdcall* _beginthreadex_proc_type)(void*);
uintptr_t _beginthreadex(void* security, unsigned stack_size, _beginthreadex_proc_type start_address,
                         void* arglist, unsigned initflag, unsigned* thrdaddr);
[[noreturn]] void _endthreadex(unsigned retval);
