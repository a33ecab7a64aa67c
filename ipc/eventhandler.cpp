/*
 * Supplies the default answers, all -1: a readiness event left to its default makes the reactor
 * drop that registration after one call.
 */
#include "ipc/eventhandler.h"

Event_Handler::~Event_Handler() {}

int Event_Handler::handle() const { return -1; }
int Event_Handler::inputReady(int) { return -1; }
int Event_Handler::outputReady(int) { return -1; }
int Event_Handler::exceptionReady(int) { return -1; }
int Event_Handler::timerExpired(Clock_Time const &, void const *) { return -1; }
int Event_Handler::closed(int, int) { return -1; }
int Event_Handler::signalled(int) { return -1; }
