// The error numbers of the system, named once: DOS's own (1 to 65), which every layer reports
// in, and the system's own from 1000 up. 0 is success.
#pragma once

#include "platform/system/dos_services.h"  // ErrorCode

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

// The system's own codes. Each has a message of its own in the error table, which a Win32
// number of the same value must not borrow.
constexpr ErrorCode ParameterCountError = 1000;
constexpr ErrorCode ParameterError = 1010;
constexpr ErrorCode ParameterUseError = 1020;
constexpr ErrorCode LibraryError = 2000;
constexpr ErrorCode LibraryProcedureError = 2010;
constexpr ErrorCode ExtendedCommandsError = 2020;
constexpr ErrorCode SameFileError = 6000;
constexpr ErrorCode ClipboardTooLarge = 6100;
constexpr ErrorCode UserBreak = 9999;

// Invariant: the error table holds these and no other code above LastDosCode (error_text.cpp
// checks it when it is compiled); the Win32 mapping keeps Win32 numbers off them.
constexpr ErrorCode OwnErrorCodes[] = {
    ParameterCountError,   ParameterError, ParameterUseError, LibraryError, LibraryProcedureError,
    ExtendedCommandsError, SameFileError,  ClipboardTooLarge, UserBreak,
};
