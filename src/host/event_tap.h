/*
 * Declares the event tap interface with macOS's names and numbers. A caller ORs CGEventMaskBit
 * values for the types it wants into one mask, creates a tap with a callback and a context
 * pointer, turns the tap into a run-loop source and switches it on with CGEventTapEnable. The
 * callback then gets each event's type and reads keys, clicks, scroll deltas and modifier flags
 * through the two getters.
 */
#pragma once

// CoreGraphics event taps: a callback that sees the session's input events, in
// macOS's shape (type numbers, a flag word and integer fields).
#include <cstdint>

#include "host/cf_run_loop.h"

namespace host {

struct CGEvent;
using CGEventRef = CGEvent*;
using CGEventTapProxy = void*;
using CGEventType = uint32_t;
using CGEventMask = uint64_t;
using CGEventFlags = uint64_t;
using CGEventField = uint32_t;
using CGEventTapLocation = uint32_t;
using CGEventTapPlacement = uint32_t;
using CGEventTapOptions = uint32_t;
using CGEventTapCallBack = CGEventRef (*)(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* user_info);

inline constexpr CGEventTapLocation kCGSessionEventTap = 1;
inline constexpr CGEventTapPlacement kCGHeadInsertEventTap = 0;
inline constexpr CGEventTapOptions kCGEventTapOptionListenOnly = 1;

inline constexpr CGEventType kCGEventLeftMouseDown = 1;
inline constexpr CGEventType kCGEventLeftMouseUp = 2;
inline constexpr CGEventType kCGEventRightMouseDown = 3;
inline constexpr CGEventType kCGEventRightMouseUp = 4;
inline constexpr CGEventType kCGEventKeyDown = 10;
inline constexpr CGEventType kCGEventKeyUp = 11;
inline constexpr CGEventType kCGEventFlagsChanged = 12;
inline constexpr CGEventType kCGEventScrollWheel = 22;
inline constexpr CGEventType kCGEventOtherMouseDown = 25;
inline constexpr CGEventType kCGEventOtherMouseUp = 26;
// These two notices sit far above 63, so CGEventMaskBit cannot make a bit for them and they cannot
// be asked for through the mask.
inline constexpr CGEventType kCGEventTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr CGEventType kCGEventTapDisabledByUserInput = 0xFFFFFFFF;

inline constexpr CGEventField kCGMouseEventClickState = 1;
inline constexpr CGEventField kCGKeyboardEventKeycode = 9;
inline constexpr CGEventField kCGScrollWheelEventDeltaAxis1 = 11;
inline constexpr CGEventField kCGScrollWheelEventPointDeltaAxis1 = 96;

// Flag bits combine by OR in the word CGEventGetFlags returns: Shift held with Command gives
// 0x20000 | 0x100000 = 0x120000.
inline constexpr CGEventFlags kCGEventFlagMaskAlphaShift = 0x10000;
inline constexpr CGEventFlags kCGEventFlagMaskShift = 0x20000;
inline constexpr CGEventFlags kCGEventFlagMaskControl = 0x40000;
inline constexpr CGEventFlags kCGEventFlagMaskAlternate = 0x80000;
inline constexpr CGEventFlags kCGEventFlagMaskCommand = 0x100000;

// Shifts 1 left by the type number, so key down (10) gives 0x400 and key down plus key up gives
// 0xC00; only types 0 to 63 fit in the 64-bit mask.
constexpr CGEventMask CGEventMaskBit(CGEventType type) { return CGEventMask(1) << type; }

// A tap calling callback for the event types in mask; null when the system
// refuses one. Its run-loop source comes from CFMachPortCreateRunLoopSource.
CFMachPortRef CGEventTapCreate(CGEventTapLocation location, CGEventTapPlacement placement, CGEventTapOptions options,
                               CGEventMask events_of_interest, CGEventTapCallBack callback, void* user_info);
void CGEventTapEnable(CFMachPortRef tap, bool enable);

int64_t CGEventGetIntegerValueField(CGEventRef event, CGEventField field);
CGEventFlags CGEventGetFlags(CGEventRef event);

}  // namespace host
