/*
 * The state is composed first because the null engine service registered next points into it.
 */
#include "caltables/CaltablesState.h"

#include "session/Session.h"

CaltablesState& ComposeCaltablesState(app::Session& session) {
  CaltablesState& state = session.Compose<CaltablesState>();
  session.SetNullService(typeid(CalTableEngine), &state.nullEngine);
  return state;
}
