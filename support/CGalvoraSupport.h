#pragma once
// The support object: stateless; one instance serves any number of calls
// from any thread.
#include "support/IGalvoraSupport.h"

namespace gsupport {

class CGalvoraSupport : public IGalvoraSupport {
 public:
  HRESULT ConvertVBDateToVCDate(double dVBDate, int32_t* lVCDate) override;
  HRESULT ConvertVCDateToVBDate(int32_t lVCDate, double* dVBDate) override;
  HRESULT ConvertStringToSingle(const std::u16string& sValue, float* fValue) override;
  HRESULT ConvertSingleToString(float fValue, std::u16string* sValue) override;
  HRESULT ConvertStringToDouble(const std::u16string& sValue, double* dValue) override;
  HRESULT ConvertDoubleToString(double dValue, std::u16string* sValue) override;
};

}  // namespace gsupport
