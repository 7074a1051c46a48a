#pragma once
// What the instrument link keeps for a program session: the sockets layer
// and the slot where the engine host is installed. Composed by the program
// before the engine calls and everything the runs use
// (program/ProgramComposition.h).
#include "link/LinkEngine.h"
#include "link/Winsock.h"

struct LinkState {
  Winsock::SocketsLayer sockets;
  LinkEngineSlot engine;
};
