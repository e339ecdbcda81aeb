// The error numbers of the system, named once: DOS's own (1 to 65), which every layer reports
// in, and the system's own from 1000 up. 0 is success.
#pragma once

#include "dos_services.h"  // ErrorCode

constexpr ErrorCode FileNotFound = 2;
constexpr ErrorCode PathNotFound = 3;  // also: a path too long for its buffer
constexpr ErrorCode TooManyOpenFiles = 4;
constexpr ErrorCode AccessDenied = 5;  // also: a write that stored fewer bytes than asked
constexpr ErrorCode InvalidHandle = 6;
constexpr ErrorCode NotEnoughMemory = 8;
constexpr ErrorCode InvalidFormat = 11;  // not a packed file, or not a program
constexpr ErrorCode InvalidAccessCode = 12;
constexpr ErrorCode InvalidDrive = 15;
constexpr ErrorCode NoMoreFiles = 18;
constexpr ErrorCode WriteProtected = 19;
constexpr ErrorCode ReadFault = 29;
constexpr ErrorCode WriteFault = 30;
constexpr ErrorCode GeneralFailure = 31;  // a failure DOS has no number for
constexpr ErrorCode SharingViolation = 32;
constexpr ErrorCode FileAlreadyExists = 80;  // a new name that is taken
constexpr ErrorCode LastDosCode = 88;        // DOS's numbers end here; above are Win32's own
constexpr ErrorCode SameFileError = 6000;
