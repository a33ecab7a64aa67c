#include "platform/winerr.h"

namespace win {
namespace {
DWORD lastError = 0;
int lastSocketError = 0;
}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

int WSAGetLastError() { return lastSocketError; }
void WSASetLastError(int code) { lastSocketError = code; }

}  // namespace win
