#pragma once
// Long work on the user interface's thread yields to the event loop now and
// then (GnrlFunc).

// Yields to the event loop at most every 50 ms; cheap between yields.
void SometimesDoEvents();
