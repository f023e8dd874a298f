#pragma once
// The integer outcomes of a print job, of the encoders' operations and of the
// completion notification's object.

namespace tw::PrintResult {

inline constexpr int Completed = 0;
inline constexpr int Cancelled = -1;
inline constexpr int Unreachable = -2; // no address, or the connection could not be opened
inline constexpr int CommunicationError = -3;
inline constexpr int OutOfMemory = -4;
inline constexpr int PrinterStopped = -5; // an IPP printer in the stopped state
inline constexpr int PageNotWhole = -6; // a page's picture did not decode whole: the job stops there
inline constexpr int NothingDrawn = -7; // the page source has no page, or drew nothing on one: the job stops there

} // namespace tw::PrintResult
