// The DOS binding of the comm-operations table: the FOSSIL port named by
// "-P" (counted from 0), opened through a port object at the locked rate
// (else the connect rate) without touching the line settings the BBS made.
#pragma once

#include "door/state/startup_failure.h"
#include "dos/door/fossil_port.h"

namespace door {

// The DOS edition's CommOpen: comm kind 1 only; a remote caller gets the
// port (failure: the two "FOSSIL driver is not loaded." texts, exit code 1,
// nothing logged), the carrier check and the flow control the command line
// asked for. A local caller gets no port.
StartupResult DosCommOpen();

// Fills the 15 slots and opens the port; the result of FossilOpenPort.
int BindFossilPort();
// 1 when the port is open.
int FossilOpenPort();

// The slots.
int FossilCarrierDetect();
void FossilCommClose(int keep_dtr);
int FossilSetDtr(int on);
void FossilSetFlowControl(int bits);
void FossilDrainOutput();
void FossilCommSuspend();
int FossilInputWaiting();
void FossilPurgeInput();
void FossilPurgeOutput();
int FossilReadChar();
void FossilCommResume();
void FossilCommReserved();
void FossilWriteChar(int c);
void FossilWriteString(const char* text);
void FossilWriteLine(const char* text);

// The open port object (null while closed).
FossilPort* CurrentFossilPort();

// Closes the port and empties the table (tests).
void ResetFossilCommForTests();

// The command line's flow switches.
inline constexpr int kFlowXtx = 0x01;
inline constexpr int kFlowCts = 0x02;
inline constexpr int kFlowXrx = 0x08;

}  // namespace door
