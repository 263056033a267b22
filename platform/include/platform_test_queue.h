// Test hook of the message queues (apart from platform_test.h, which most
// tests include: a figure only the queue's own tests and benchmark read).
#pragma once

#include "windows.h"

// How many times the calling thread has waited on its message queue (in
// GetMessage, WaitMessage, MsgWaitForMultipleObjects, or for the answer to
// its SendMessage): a wait that blocked, or was woken before it could.
ULONGLONG PlatformTest_QueueWaits();

// How many times the calling thread has taken the window manager's lock,
// a holder's taking it again included.
ULONGLONG PlatformTest_UserLockTakings();
