#include <vector>

#include <zorv/proto/common/v1/common.check.pb.h>
#include <zorv/proto/request_check.h>
#include <zorv/proto/runtime/v1/appcallback.check.pb.h>
#include <zorv/proto/runtime/v1/zorv.check.pb.h>

namespace zorv::proto {

std::shared_ptr<const RequestCheck> ApiRequestCheck() {
  static const auto check = [] {
    std::vector<RequestCheck::Typed> typed;
    for (auto file : {common::v1::CommonStringChecks(), runtime::v1::AppcallbackStringChecks(),
                      runtime::v1::ZorvStringChecks()}) {
      typed.insert(typed.end(), file.begin(), file.end());
    }
    return std::make_shared<const RequestCheck>(typed);
  }();
  return check;
}

}  // namespace zorv::proto
