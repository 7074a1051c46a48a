// Late-bound calls: a dispatch id and its arguments become a call of the
// control's typed method, with the argument checks of a dispatch
// interface (count, required, type).
#include <array>
#include <string>

#include "control/interface/CGalvoraCtrl.h"

namespace gctl {
namespace {

// Declared parameters of each dispatch id: how many, and how many are
// required.
struct Shape {
  // The largest and the smallest argument count accepted; the difference is the number of trailing
  // arguments that may be left out.
  size_t params, required;
};
// Indexed directly by dispatch id, so the rows must stay in the order of the ids, and a new id
// needs its row at the matching place. Row 0 only fills the slot below the first id.
constexpr std::array<Shape, 18> kShapes = {{{0, 0},
                                            {0, 0},  // GetVersion
                                            {5, 4},  // CreateInstrument
                                            {1, 1},  // DeleteInstrument
                                            {4, 3},  // CreateExperiment
                                            {1, 1},  // DeleteExperiment
                                            {3, 3},  // AddChannelToExperiment
                                            {1, 1},  // StartExperiment
                                            {4, 4},  // SetChannelAttribute
                                            {2, 2},  // SendCommand
                                            {2, 1},  // GetCommandResponse
                                            {0, 0},  // NewReadingInterval
                                            {0, 0},  // AbortDataTransfer
                                            {4, 4},  // ControlChannel
                                            {8, 8},  // AddImpedanceStep
                                            {3, 3},  // StoreCalTable
                                            {2, 1},  // GetInstrumentInfo
                                            {5, 1}}};  // SetInstrumentAddress

// Whether the call's argument count fits the method's parameters.
HRESULT CheckArgumentCount(int32_t dispid, size_t count, bool propertyPut) {
  // This check must come first, because the id is used as an index into the table right after it.
  if (dispid < DISPID_GetVersion || dispid > DISPID_SetInstrumentAddress) return DISP_E_MEMBERNOTFOUND;
  Shape shape = kShapes[static_cast<size_t>(dispid)];
  // The table row describes reading the property, which takes no argument; writing it takes
  // exactly the new value. For the other ids propertyPut makes no difference.
  if (dispid == DISPID_NewReadingInterval && propertyPut) shape = {1, 1};
  // CreateInstrument has the row {5, 4}: 3 arguments are too few, 4 or 5 pass, and 6 are too many.
  if (count > shape.params) return DISP_E_BADPARAMCOUNT;
  if (count < shape.required) return DISP_E_PARAMNOTOPTIONAL;
  return S_OK;
}

// The arguments of one late-bound call, read as the method's parameter
// types: a missing or empty one gives the default, one that does not
// convert marks the call as a type mismatch.
class InvokeArgs {
 public:
  // Keeps a reference to the caller's vector, not a copy, so that SetOut reaches the caller. The
  // vector must outlive this object.
  explicit InvokeArgs(std::vector<Variant>& args) : args_(args) {}

  int16_t I2(size_t i, int16_t def = 0) { return Read(i, def, &Variant::ToI2); }
  int32_t I4(size_t i, int32_t def = 0) { return Read(i, def, &Variant::ToI4); }
  std::string Str(size_t i) { return Read(i, std::string(), &Variant::ToStr); }
  // Hands the argument on unconverted, so it can never raise the type error; the method called has
  // to deal with its type.
  Variant Var(size_t i) const { return i < args_.size() ? args_[i] : Variant(); }
  // Stays set once a conversion has failed, so a handler can read all its arguments first and ask
  // once before calling the engine.
  bool TypeError() const { return typeError_; }
  // Hands a value back through a by-reference argument the caller gave.
  void SetOut(size_t i, Variant value) {
    // An argument the caller left out has no place to write to, and the value is dropped. The
    // vector is never enlarged.
    if (i < args_.size()) args_[i] = std::move(value);
  }

 private:
  template <class T, class Convert>
  T Read(size_t i, T def, Convert convert) {
    // An argument that is present but empty counts towards the required number, yet reads as the
    // default. An empty id therefore passes the count check and becomes 0.
    if (i >= args_.size() || args_[i].IsEmpty()) return def;
    auto v = (args_[i].*convert)();
    if (!v) typeError_ = true;
    // A failed conversion gives a blank value rather than the default; it is only a filler, as the
    // handlers stop on TypeError.
    return v.value_or(T{});
  }

  std::vector<Variant>& args_;
  bool typeError_ = false;
};

// Every case reads its arguments before it tests TypeError, so no method of the control runs with
// a value that did not convert. These methods have no result to hand back, hence no out parameter.
HRESULT InvokeExperimentMethod(CGalvoraCtrl& ctrl, int32_t dispid, InvokeArgs& a) {
  switch (dispid) {
    case DISPID_CreateExperiment: {
      int16_t id = a.I2(0);
      std::string file = a.Str(1), ident = a.Str(2);
      int32_t flags = a.I4(3, EXPERIMENT_FLAGS_DAT_FILE);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.CreateExperiment(id, file, ident, flags);
    }
    case DISPID_DeleteExperiment: {
      int16_t id = a.I2(0);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.DeleteExperiment(id);
    }
    case DISPID_AddChannelToExperiment: {
      int16_t e = a.I2(0), in = a.I2(1), c = a.I2(2);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.AddChannelToExperiment(e, in, c);
    }
    case DISPID_StartExperiment: {
      int16_t e = a.I2(0);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.StartExperiment(e);
    }
    case DISPID_ControlChannel: {
      int16_t e = a.I2(0), in = a.I2(1), c = a.I2(2);
      int32_t code = a.I4(3);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.ControlChannel(e, in, c, code);
    }
    case DISPID_AddImpedanceStep: {
      int16_t e = a.I2(0), p = a.I2(1), pc = a.I2(2), s = a.I2(3), f = a.I2(4), fc = a.I2(5);
      // The measurements and options go through as they came, so only the six numbers before them
      // can cause a type mismatch here.
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.AddImpedanceStep(e, p, pc, s, f, fc, a.Var(6), a.Var(7));
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

// Any id other than SendCommand is treated as GetCommandResponse, so InvokeImpl must route only
// these two here.
HRESULT InvokeCommandMethod(CGalvoraCtrl& ctrl, int32_t dispid, InvokeArgs& a, Variant& out) {
  if (dispid == DISPID_SendCommand) {
    int16_t in = a.I2(0);
    std::string cmd = a.Str(1);
    if (a.TypeError()) return DISP_E_TYPEMISMATCH;
    int32_t id = 0;
    HRESULT hr = ctrl.SendCommand(in, cmd, &id);
    // The result is set whether or not the call succeeded; it is 0 if SendCommand failed without
    // assigning an id.
    out = Variant::I4(id);
    return hr;
  }
  int32_t id = a.I4(0);
  if (a.TypeError()) return DISP_E_TYPEMISMATCH;
  std::string response;
  int32_t status = COMMAND_STATUS_NONE;
  HRESULT hr = ctrl.GetCommandResponse(id, &response, &status);
  // Two values come back: the response through the second argument, the status as the call's
  // result. A caller that passes only the command id gets just the status.
  a.SetOut(1, Variant::Str(response));
  out = Variant::I4(status);
  return hr;
}

// Only GetInstrumentInfo writes to out; the other methods leave the caller's result as it was.
HRESULT InvokeInstrumentMethod(CGalvoraCtrl& ctrl, int32_t dispid, InvokeArgs& a, Variant& out) {
  switch (dispid) {
    case DISPID_CreateInstrument: {
      int16_t id = a.I2(0), board = a.I2(1);
      int32_t addr = a.I4(2), type = a.I4(3), port = a.I4(4, 0);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.CreateInstrument(id, board, addr, type, port);
    }
    case DISPID_DeleteInstrument: {
      int16_t id = a.I2(0);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.DeleteInstrument(id);
    }
    case DISPID_SetChannelAttribute: {
      int16_t in = a.I2(0), c = a.I2(1);
      int32_t attribute = a.I4(2);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.SetChannelAttribute(in, c, attribute, a.Var(3));
    }
    case DISPID_StoreCalTable: {
      int16_t in = a.I2(0), t = a.I2(1);
      std::string table = a.Str(2);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.StoreCalTable(in, t, table);
    }
    case DISPID_GetInstrumentInfo: {
      int16_t in = a.I2(0);
      int32_t type = a.I4(1, INSTRUMENT_INFO_ALL);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.GetInstrumentInfo(in, type, &out);
    }
    case DISPID_SetInstrumentAddress: {
      int16_t in = a.I2(0);
      // With only the instrument id given, address and mask go to their default while gateway and
      // port stay unchanged, matching the defaults of the typed method.
      int32_t address = a.I4(1, INSTRUMENT_ADDRESS_DEFAULT), mask = a.I4(2, INSTRUMENT_ADDRESS_DEFAULT);
      int32_t gateway = a.I4(3, INSTRUMENT_ADDRESS_NO_CHANGE), port = a.I4(4, INSTRUMENT_ADDRESS_NO_CHANGE);
      return a.TypeError() ? DISP_E_TYPEMISMATCH : ctrl.SetInstrumentAddress(in, address, mask, gateway, port);
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace

HRESULT CGalvoraCtrl::Invoke(int32_t dispid, std::vector<Variant>& args, Variant* result, bool propertyPut) {
  // A call refused before it reaches its method has a text of its own.
  ClearError();
  HRESULT hr;
  try {
    hr = InvokeImpl(dispid, args, result, propertyPut);
  } catch (...) {
    // No exception thrown by a method reaches the caller: it ends as E_FAIL with this text.
    ReportError("An unexpected error occurred in Invoke");
    return E_FAIL;
  }
  // The count is still the caller's own, since handing a value back replaces an argument but never
  // adds one.
  const std::string id = std::to_string(dispid), count = std::to_string(args.size());
  switch (hr) {
    case DISP_E_MEMBERNOTFOUND: ReportError("Unknown dispatch id (" + id + ")"); break;
    case DISP_E_BADPARAMCOUNT: ReportError("Too many arguments (" + count + ") for dispatch id (" + id + ")"); break;
    case DISP_E_PARAMNOTOPTIONAL: ReportError("Too few arguments (" + count + ") for dispatch id (" + id + ")"); break;
    case DISP_E_TYPEMISMATCH: ReportError("An argument of the wrong type for dispatch id (" + id + ")"); break;
    // Any other result keeps the error text the method itself has set, or none.
    default: break;
  }
  return hr;
}

// Checks the argument count, then passes the call to the handler for its group of ids. A call
// refused on its count leaves both the result and the arguments untouched.
HRESULT CGalvoraCtrl::InvokeImpl(int32_t dispid, std::vector<Variant>& args, Variant* result, bool propertyPut) {
  const HRESULT count = CheckArgumentCount(dispid, args.size(), propertyPut);
  if (count != S_OK) return count;
  InvokeArgs a(args);
  Variant scratch;
  // Callers may pass no result; the scratch value then takes it, so the handlers can write to out
  // without a null check.
  Variant& out = result ? *result : scratch;
  switch (dispid) {
    case DISPID_GetVersion: {
      std::string v;
      HRESULT hr = GetVersion(&v);
      out = Variant::Str(v);
      return hr;
    }
    case DISPID_NewReadingInterval: {
      // Writing and reading share one id. A write converts its single argument and leaves the
      // result alone; a read puts the interval there.
      if (propertyPut) {
        int16_t v = a.I2(0);
        return a.TypeError() ? DISP_E_TYPEMISMATCH : put_NewReadingInterval(v);
      }
      int16_t v = 0;
      HRESULT hr = get_NewReadingInterval(&v);
      out = Variant::I2(v);
      return hr;
    }
    case DISPID_AbortDataTransfer:
      return AbortDataTransfer();
    case DISPID_SendCommand:
    case DISPID_GetCommandResponse:
      return InvokeCommandMethod(*this, dispid, a, out);
    case DISPID_CreateExperiment:
    case DISPID_DeleteExperiment:
    case DISPID_AddChannelToExperiment:
    case DISPID_StartExperiment:
    case DISPID_ControlChannel:
    case DISPID_AddImpedanceStep:
      return InvokeExperimentMethod(*this, dispid, a);
    default:
      // The count check has already turned away ids outside the table, so what arrives here is an
      // id within its range that no case above has taken.
      return InvokeInstrumentMethod(*this, dispid, a, out);
  }
}

}  // namespace gctl
