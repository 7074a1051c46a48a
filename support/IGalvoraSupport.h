#pragma once
// The support object's interface: six conversions between the forms the
// engine writes and the forms the program uses.
//   A date as a C time (32-bit seconds since 1 January 1970, UTC) or as an
//   OLE date (days since 30 December 1899, local time).
//   A 32-bit or 64-bit float as raw bytes carried in a text (UTF-16 code
//   units, as the program's automation strings hold them).
// Served by libgalvorasupport.so under the ProgID
// "GalvoraSupport.GalvoraSupport"; methods keep their dispatch ids.
#include <cstdint>
#include <string>

namespace gsupport {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

inline constexpr const char* kProgId = "GalvoraSupport.GalvoraSupport";
inline constexpr const char* kProgIdVersioned = "GalvoraSupport.GalvoraSupport.1";
inline constexpr const char* kInterfaceName = "IGalvoraSupport";
inline constexpr const char* kLibraryVersion = "1.1.0.1";

enum DISPID_GALVORA_SUPPORT : int32_t {
  DISPID_CONVERT_VB_DATE_TO_VC_DATE = 1,
  DISPID_CONVERT_VC_DATE_TO_VB_DATE = 2,
  DISPID_CONVERT_STRING_TO_SINGLE = 3,
  DISPID_CONVERT_SINGLE_TO_STRING = 4,
  DISPID_CONVERT_STRING_TO_DOUBLE = 5,
  DISPID_CONVERT_DOUBLE_TO_STRING = 6,
};

class IGalvoraSupport {
 public:
  virtual ~IGalvoraSupport() = default;
  // OLE date (local time) to C time; E_FAIL for a date before 1900 or
  // outside the calendar, E_INVALIDARG when the C library can't represent
  // it. The output is written only on success.
  virtual HRESULT ConvertVBDateToVCDate(double dVBDate, int32_t* lVCDate) = 0;
  // C time to OLE date in local time.
  virtual HRESULT ConvertVCDateToVBDate(int32_t lVCDate, double* dVBDate) = 0;
  // The float whose bytes are the first four bytes of the text (up to its
  // first NUL character) as UTF-16 in memory; missing bytes count as 0.
  virtual HRESULT ConvertStringToSingle(const std::u16string& sValue, float* fValue) = 0;
  // The float's four bytes, each widened through code page 1252.
  virtual HRESULT ConvertSingleToString(float fValue, std::u16string* sValue) = 0;
  virtual HRESULT ConvertStringToDouble(const std::u16string& sValue, double* dValue) = 0;
  virtual HRESULT ConvertDoubleToString(double dValue, std::u16string* sValue) = 0;
};

}  // namespace gsupport
