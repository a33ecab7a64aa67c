#include "orb/proxy.h"

ORB_proxy::~ORB_proxy() {}
