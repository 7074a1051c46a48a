#pragma once
// The program's session composed at the top: the state of each library
// that keeps one, made in the order the libraries depend on each other,
// each from what it uses (the states below it, the options, the services).
// The session destroys them in the reverse order.
namespace app {
class Session;
}

void ComposeProgramStates(app::Session& session);
