#pragma once
// The vocabulary the engine shares with its host: result codes, the
// enumerations of the engine's type library (their values are the host's
// contract), the dispatch ids of IGalvoraCtrl and its event interface,
// and the message numbers of the control window and the worker threads.
#include <cstdint>

#include "formats/EngineCodes.h"

namespace gctl {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// Late-bound call errors (Invoke).
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = static_cast<HRESULT>(0x8002000Fu);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Identifiers of the type library.
inline constexpr const char* kProgId = "GalvoraControl.GalvoraCtrl";
inline constexpr const char* kProgIdVersioned = "GalvoraControl.GalvoraCtrl.1";
inline constexpr const char* kClsid = "{4AF0D339-C251-4A34-A897-8A84BB301317}";
inline constexpr const char* kLibid = "{71748554-A47A-4D7F-855D-9AFEF0F2EED4}";
inline constexpr const char* kIidGalvoraCtrl = "{E7824238-40F6-448C-A99B-349F0CEBD50C}";
inline constexpr const char* kIidGalvoraCtrlEvents = "{CECB4728-1895-4784-9E1A-8D426C10C607}";
inline constexpr const char* kEngineVersion = "1.6.0.0";

enum STATUS_CHANGE_CODES : int32_t {
  STATUS_BUFFER_OVERFLOW = 10,
  STATUS_DATA_OVERRUN = 11,
  STATUS_INSTRUMENT_OVERRANGE = 20,
  STATUS_INSTRUMENT_COMMAND_FAILED = 34,
  STATUS_ERROR_8000_CURRENT = 72,
  STATUS_ERROR_NON_TED_8000 = 73,
  STATUS_ERROR_DELIMITER = 74,
  STATUS_EXPERIMENT_START_FLAG = 0x20000,
  STATUS_INSTRUMENT_READ_COMPLETE = 0x20001,
  STATUS_GPIB_WRITE_RETRY = 0x20002,
  STATUS_GPIB_READ_RETRY = 0x20003,
  STATUS_EMERGENCY_STOP_INDICATOR = 0x20004,
  STATUS_EXPERIMENT_COMPLETE = 0x20005,
  STATUS_EXPERIMENT_MAP_FAILURE = 0x20006,
  STATUS_INSTRUMENT_MAP_FAILURE = 0x20007,
  STATUS_CHANNEL_MAP_FAILURE = 0x20008,
  STATUS_MEMORY_ALLOCATION_FAILURE = 0x20009,
  STATUS_INSTRUMENT_COMMUNICATIONS_ERROR = 0x2000A,
  STATUS_CHANNEL_COMPLETE = 0x2000B,
  STATUS_ACTIVEX_MAIN_TERMINATED = 0x2000C,
  STATUS_IMPEDANCE_STEP_ABORTED = 0x2000D,
  // Readings of a unit channel are missing from the data file: a reply
  // that held them was cut short or came after its request was given up.
  STATUS_READINGS_GAP = 0x2000E,
  // An experiment's data file and the disk. The event's channel number
  // names the file (kDataFileEventDat or kDataFileEventFra), its
  // instrument id is kDataFileEventInstrument.
  // The disk refused a block: the file's blocks are kept in memory.
  STATUS_DATA_FILE_WRITE_FAILED = 0x2000F,
  // The blocks kept in memory are written: nothing was lost.
  STATUS_DATA_FILE_WRITE_RESUMED = 0x20010,
  // More blocks were refused than memory keeps: data is lost from here on
  // and the file will be closed without its summary, for the repair.
  STATUS_DATA_FILE_FULL = 0x20011,
  // The run ended while the disk still refused the blocks kept for its
  // data file: the file waits for the disk, open, with them (the host
  // hears the file's name and the readings kept in DataFileWaiting).
  STATUS_DATA_FILE_WAITING = 0x20012,
  // The data file's name no longer leads to the file the experiment
  // writes: the file was removed, or another file was put in its place.
  // What is written on goes to a file no one can open under that name.
  STATUS_DATA_FILE_REMOVED = 0x20013,
  STATUS_DATA_FILE_REPLACED = 0x20014,
  // The data file was cut shorter than what the experiment had written
  // into it, from outside: readings in it are lost, and what is written
  // on lands after a gap. The file no longer holds every reading.
  STATUS_DATA_FILE_CUT_SHORT = 0x20015,
  // A unit channel's readings request failed, or replies came out of step
  // with the commands, where it cannot be known whether the unit had taken
  // readings out for it: the channel's data may miss readings from here.
  STATUS_READINGS_MAY_BE_LOST = 0x20020,
};
inline constexpr int16_t kDataFileEventInstrument = 255;
inline constexpr int16_t kDataFileEventDat = 0;
inline constexpr int16_t kDataFileEventFra = 1;

enum REALTIME_READINGS_7350 : int32_t {
  REALTIME_READINGS_7350_VOLTAGE = 0,
  REALTIME_READINGS_7350_CURRENT = 1,
  REALTIME_READINGS_7350_VAUX1 = 2,
  REALTIME_READINGS_7350_VAUX2 = 3,
  REALTIME_READINGS_7350_VAUX3 = 4,
  REALTIME_READINGS_7350_VAUX4 = 5,
  REALTIME_READINGS_7350_AUXT = 6,
  REALTIME_READINGS_7350_TIME = 7,
};

enum REALTIME_READINGS_3315 : int32_t {
  REALTIME_READINGS_3315_FREQUENCY = 0,
  REALTIME_READINGS_3315_PSTAT = 1,
  REALTIME_READINGS_3315_PSTAT_CHANNEL = 2,
  REALTIME_READINGS_3315_TIME = 3,
  REALTIME_READINGS_3315_VOLTAGE_REAL = 4,
  REALTIME_READINGS_3315_VOLTAGE_IMMAGINARY = 5,
  REALTIME_READINGS_3315_CURRENT_REAL = 6,
  REALTIME_READINGS_3315_CURRENT_IMMAGINARY = 7,
  REALTIME_READINGS_3315_AUX1_VOLTAGE_REAL = 8,
  REALTIME_READINGS_3315_AUX1_VOLTAGE_IMMAGINARY = 9,
  REALTIME_READINGS_3315_AUX1_CURRENT_REAL = 10,
  REALTIME_READINGS_3315_AUX1_CURRENT_IMMAGINARY = 11,
  REALTIME_READINGS_3315_AUX2_VOLTAGE_REAL = 12,
  REALTIME_READINGS_3315_AUX2_VOLTAGE_IMMAGINARY = 13,
  REALTIME_READINGS_3315_AUX2_CURRENT_REAL = 14,
  REALTIME_READINGS_3315_AUX2_CURRENT_IMMAGINARY = 15,
  REALTIME_READINGS_3315_AUX3_VOLTAGE_REAL = 16,
  REALTIME_READINGS_3315_AUX3_VOLTAGE_IMMAGINARY = 17,
  REALTIME_READINGS_3315_AUX3_CURRENT_REAL = 18,
  REALTIME_READINGS_3315_AUX3_CURRENT_IMMAGINARY = 19,
  REALTIME_READINGS_3315_AUX4_VOLTAGE_REAL = 20,
  REALTIME_READINGS_3315_AUX4_VOLTAGE_IMMAGINARY = 21,
  REALTIME_READINGS_3315_AUX4_CURRENT_REAL = 22,
  REALTIME_READINGS_3315_AUX4_CURRENT_IMMAGINARY = 23,
  REALTIME_READINGS_3315_FIRST_MEASUREMENT = 24,
};

enum CHANNEL_ATTRIBUTES_7350 : int32_t {
  CHANNEL_ATTRIBUTES_7350_AUXV1_CHANNEL = 0,
  CHANNEL_ATTRIBUTES_7350_AUXV2_CHANNEL = 1,
  CHANNEL_ATTRIBUTES_7350_AUXV3_CHANNEL = 2,
  CHANNEL_ATTRIBUTES_7350_AUXV4_CHANNEL = 3,
  CHANNEL_ATTRIBUTES_7350_AUXT = 4,
  CHANNEL_ATTRIBUTES_7350_WEIGHT = 5,
  CHANNEL_ATTRIBUTES_7350_VOLUME = 6,
  CHANNEL_ATTRIBUTES_7350_CAPACITY = 7,
  CHANNEL_ATTRIBUTES_7350_ELECTRODEAREA = 8,
  CHANNEL_ATTRIBUTES_7350_POWER_BOOSTER = 9,
  CHANNEL_ATTRIBUTES_7350_FRA_REAR = 10,
};

enum ATTRIBUTE_POWER_BOOSTER_TYPE : int32_t {
  ATTRIBUTE_POWER_BOOSTER_TYPE_NONE = 1,
  ATTRIBUTE_POWER_BOOSTER_TYPE_2860 = 2,
  ATTRIBUTE_POWER_BOOSTER_TYPE_2880 = 3,
  ATTRIBUTE_POWER_BOOSTER_TYPE_X_IMP = 7,
};

enum CHANNEL_ATTRIBUTES_3315 : int32_t { CHANNEL_ATTRIBUTES_3315_NONE = 255 };

enum IMPEDANCE_MEASUREMENT_PARAMS : int32_t {
  IMPEDANCE_MEASUREMENT_PARAMS_NONE = 0,
  IMPEDANCE_MEASUREMENT_PARAMS_FREQUENCY = 1,
  IMPEDANCE_MEASUREMENT_PARAMS_AMPLITUDE = 2,
  IMPEDANCE_MEASUREMENT_PARAMS_BIAS = 3,
  IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_TIME = 4,
  IMPEDANCE_MEASUREMENT_PARAMS_INTEGRATION_CYCLES = 5,
  IMPEDANCE_MEASUREMENT_PARAMS_AUTO_INTEGRATION = 6,
};

enum IMPEDANCE_AUTO_INTEGRATION : int32_t {
  IMPEDANCE_AUTO_INTEGRATION_OFF = 0,
  IMPEDANCE_AUTO_INTEGRATION_LONG = 1,
  IMPEDANCE_AUTO_INTEGRATION_SHORT = 2,
};

enum IMPEDANCE_STEP_OPTIONS : int32_t {
  IMPEDANCE_STEP_OPTIONS_NONE = 0,
  IMPEDANCE_STEP_OPTIONS_WAVEFORM = 1,
  IMPEDANCE_STEP_OPTIONS_MULTISIGNS = 2,
  IMPEDANCE_STEP_OPTIONS_GENERATOR_START_STOP_TIME = 3,
  IMPEDANCE_STEP_OPTIONS_GENERATOR_TRANSITION_MODE = 4,
  IMPEDANCE_STEP_OPTIONS_GENERATOR_CHANGE_TIME = 5,
  IMPEDANCE_STEP_OPTIONS_MEASUREMENT_DELAY_TIME = 6,
  IMPEDANCE_STEP_OPTIONS_MEASUREMENT_MODE = 7,
  IMPEDANCE_STEP_OPTIONS_BIAS_REJECT = 8,
  IMPEDANCE_STEP_OPTIONS_FFT_SETUP = 9,
  IMPEDANCE_STEP_OPTIONS_TRIGGER_LINE = 10,
  IMPEDANCE_STEP_OPTIONS_NUM_AUX_CHANNELS = 11,
  IMPEDANCE_STEP_OPTIONS_VOLTAGE_RANGE = 12,
  IMPEDANCE_STEP_OPTIONS_CONTROL_OUTPUTS = 13,
  IMPEDANCE_STEP_OPTIONS_PSTAT_AUTO_CURRENT_RANGE = 14,
  IMPEDANCE_STEP_OPTIONS_PSTAT_MINIMUM_CURRENT_RANGE = 15,
  IMPEDANCE_STEP_OPTIONS_MULTISIGN_HARMONICS_ENABLED = 16,
  IMPEDANCE_STEP_OPTIONS_NUMBER_OF_DECADES = 17,
  IMPEDANCE_STEP_OPTIONS_CURRENT_RANGE = 18,
  IMPEDANCE_STEP_OPTIONS_STORE_ALL_HARMONICS = 19,
  IMPEDANCE_STEP_OPTIONS_PSTAT_MODE = 20,
};

enum IMPEDANCE_TRANSITION_MODE : int32_t {
  IMPEDANCE_TRANSITION_MODE_ZERO_SLOPE = 0,
  IMPEDANCE_TRANSITION_MODE_IMMEDIATE = 1,
};

enum IMPEDANCE_VOLTAGE_RANGE : int32_t {
  IMPEDANCE_VOLTAGE_RANGE_AUTO = 0,
  IMPEDANCE_VOLTAGE_RANGE_3mV = 1,
  IMPEDANCE_VOLTAGE_RANGE_30mV = 2,
  IMPEDANCE_VOLTAGE_RANGE_300mV = 3,
  IMPEDANCE_VOLTAGE_RANGE_3V = 4,
};

enum IMPEDANCE_WAVEFORM : int32_t {
  IMPEDANCE_WAVEFORM_SINGLE_SINE = 0,
  IMPEDANCE_WAVEFORM_MULTISINE = 1,
};

enum IMPEDANCE_MEASUREMENT_MODE : int32_t {
  IMPEDANCE_MEASUREMENT_MODE_CORRELATION = 0,
  IMPEDANCE_MEASUREMENT_MODE_FFT = 1,
};

enum IMPEDANCE_CONTROL_OUTPUTS : int32_t {
  IMPEDANCE_CONTROL_OUTPUTS_ALL_OFF = 0,
  IMPEDANCE_CONTROL_OUTPUTS_A_ON = 1,
  IMPEDANCE_CONTROL_OUTPUTS_B_ON = 2,
  IMPEDANCE_CONTROL_OUTPUTS_C_ON = 4,
  IMPEDANCE_CONTROL_OUTPUTS_ALL_ON = 7,
};

enum IMPEDANCE_PSTAT_MODE : int32_t {
  IMPEDANCE_PSTAT_MODE_PSTAT = 0,
  IMPEDANCE_PSTAT_MODE_GSTAT = 1,
};

using formats::INSTRUMENT_TYPE;
using enum formats::INSTRUMENT_TYPE;

enum EXPERIMENT_FLAGS : int32_t {
  EXPERIMENT_FLAGS_DAT_FILE = 1,
  EXPERIMENT_FLAGS_RES_FILE = 2,
  EXPERIMENT_FLAGS_FRA_FILE = 4,
};

using formats::COMMAND_STATUS_CODE;
using enum formats::COMMAND_STATUS_CODE;

enum CHANNEL_CONTROL : int32_t {
  CHANNEL_CONTROL_PAUSE = 0,
  CHANNEL_CONTROL_RESUME = 1,
  CHANNEL_CONTROL_SKIPSTEP = 2,
  CHANNEL_CONTROL_STOP = 3,
};

enum INSTRUMENT_INFO : int32_t {
  INSTRUMENT_INFO_IDENTITY = 0,
  INSTRUMENT_INFO_VERSION = 1,
  INSTRUMENT_INFO_CALIB_PLACE = 2,
  INSTRUMENT_INFO_CALIB_DATE = 3,
  INSTRUMENT_INFO_HARDWARE = 4,
  INSTRUMENT_INFO_STATUS = 5,
  INSTRUMENT_INFO_SLOT = 6,
  INSTRUMENT_INFO_REVISION = 7,
  INSTRUMENT_INFO_ALL = 8,
};

enum INSTRUMENT_ADDRESS : int32_t {
  INSTRUMENT_ADDRESS_DEFAULT = 0,
  INSTRUMENT_ADDRESS_NO_CHANGE = -1,
};

// Dispatch ids of IGalvoraCtrl.
enum DISPID_GALVORACTRL : int32_t {
  DISPID_GetVersion = 1,
  DISPID_CreateInstrument = 2,
  DISPID_DeleteInstrument = 3,
  DISPID_CreateExperiment = 4,
  DISPID_DeleteExperiment = 5,
  DISPID_AddChannelToExperiment = 6,
  DISPID_StartExperiment = 7,
  DISPID_SetChannelAttribute = 8,
  DISPID_SendCommand = 9,
  DISPID_GetCommandResponse = 10,
  DISPID_NewReadingInterval = 11,
  DISPID_AbortDataTransfer = 12,
  DISPID_ControlChannel = 13,
  DISPID_AddImpedanceStep = 14,
  DISPID_StoreCalTable = 15,
  DISPID_GetInstrumentInfo = 16,
  DISPID_SetInstrumentAddress = 17,
};

// Dispatch ids of the event interface.
enum DISPID_GALVORACTRLEVENTS : int32_t {
  DISPID_ChannelPause = 1,
  DISPID_ChannelResume = 2,
  DISPID_StepNumberChange = 3,
  DISPID_VoltageRangeChange = 4,
  DISPID_CurrentRangeChange = 5,
  DISPID_NewReadings = 6,
  DISPID_SafetyLimitExceeded = 7,
  DISPID_StatusChange = 8,
};

// Messages to the control window (posted by worker threads, handled on the
// host's thread).
inline constexpr uint32_t WM_TIMER_MSG = 0x0113;
inline constexpr uint32_t WM_APP_ = 0x8000;
inline constexpr uint32_t WM_USER_ = 0x0400;
inline constexpr uint32_t MSG_COMMAND_DONE = WM_APP_ + 100;   // wParam instrument, lParam command id
inline constexpr uint32_t MSG_STATUS_CHANGE = WM_APP_ + 101;  // wParam event word, lParam status code
inline constexpr uint32_t MSG_STEP_CHANGE = WM_APP_ + 102;    // wParam event word, step record
inline constexpr uint32_t MSG_CHANNEL_PAUSE = WM_APP_ + 103;  // lParam float bits
inline constexpr uint32_t MSG_CHANNEL_RESUME = WM_APP_ + 104;
inline constexpr uint32_t MSG_VOLTAGE_RANGE = WM_APP_ + 105;
inline constexpr uint32_t MSG_CURRENT_RANGE = WM_APP_ + 106;
inline constexpr uint32_t MSG_SAFETY_LIMIT = WM_APP_ + 107;
inline constexpr uint32_t MSG_DATA_FILE_WAITING = WM_APP_ + 108;  // data: the file's path (std::string)
// wParam the channel's event word; data: its ReadingsSpan.
inline constexpr uint32_t MSG_READINGS_MISFILED = WM_APP_ + 109;
// When a channel's data may hold readings of another channel: the engine's
// wall clock, milliseconds since 1970-01-01 00:00 UTC.
struct ReadingsSpan {
  int64_t fromMs = 0;
  int64_t toMs = 0;
};
// Messages to worker threads.
inline constexpr uint32_t MSG_SEND_COMMAND = WM_USER_ + 100;  // run one send pass
inline constexpr uint32_t MSG_TICK = WM_USER_ + 110;          // engine tick
inline constexpr uint32_t MSG_QUIT = 0x0012;

// Ids inside the engine: 0-254; 255 means none in event words and keys.
inline constexpr int kMaxId = 254;
inline constexpr int kNoId = 255;
inline constexpr int kUnitDefaultPort = 7350;

// Event word and reading key: type << 24 | instrument << 16 | channel << 8 | low byte.
inline constexpr uint32_t MakeEventWord(int type, int instrument, int channel, int low) {
  return (static_cast<uint32_t>(type & 0xFF) << 24) | (static_cast<uint32_t>(instrument & 0xFF) << 16) |
         (static_cast<uint32_t>(channel & 0xFF) << 8) | static_cast<uint32_t>(low & 0xFF);
}

// The no-value mark of a reading set: the largest double.
inline constexpr double kNoValue = 1.7976931348623157e308;

}  // namespace gctl
