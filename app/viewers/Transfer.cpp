/*
 * Defines the one program-wide cancel flag, false until something sets it.
 */
#include "viewers/Transfer.h"

bool TransferCancelled = false;
