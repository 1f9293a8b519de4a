#include <locale.h>
#include <wctype.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include <zorv/client/client.h>
#include <zorv/client/invoke.h>
#include <zorv/platform/json.h>
#include <zorv/platform/utf8.h>
#include <zorv/proto/common/v1/enum_tables.h>

namespace zorv::client {

namespace {

namespace commonpb = proto::common::v1;
namespace runtimepb = proto::runtime::v1;

// The C.UTF-8 character classes, whose case mapping covers all of Unicode;
// null if the locale is missing, and then only ASCII letters are mapped.
locale_t UnicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  return locale;
}

char32_t ToUpper(char32_t code) {
  if (const locale_t locale = UnicodeLocale()) {
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(code), locale));
  }
  return code >= U'a' && code <= U'z' ? static_cast<char32_t>(code - U'a' + U'A') : code;
}

}  // namespace

std::string toUpperText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const DecodedCodePoint decoded = DecodeUTF8(text);
    if (decoded.length == 0) {
      out += text.front();
      text.remove_prefix(1);
      continue;
    }
    AppendUTF8(out, ToUpper(decoded.code));
    text.remove_prefix(decoded.length);
  }
  return out;
}

namespace {

Error missingRequiredParameter(const std::string& appID, const std::string& methodName,
                               const std::string& verb) {
  if (Error err = hasRequiredInvokeArgs(appID, methodName, verb)) {
    return Error::Wrap("missing required parameter", err);
  }
  return {};
}

// The request for `appID` with method, query string and verb taken from
// `methodName` and `verb`, and no payload.
runtimepb::InvokeServiceRequest newInvokeServiceRequest(const std::string& appID,
                                                        const std::string& methodName,
                                                        const std::string& verb) {
  auto [method, query] = extractMethodAndQuery(methodName);
  runtimepb::InvokeServiceRequest req;
  req.set_id(appID);
  commonpb::InvokeRequest* message = req.mutable_message();
  message->set_method(std::move(method));
  *message->mutable_http_extension() = queryAndVerbToHTTPExtension(query, verb);
  return req;
}

void setPayload(runtimepb::InvokeServiceRequest& req, std::string data, std::string contentType) {
  commonpb::InvokeRequest* message = req.mutable_message();
  message->mutable_data()->set_value(std::move(data));
  message->set_content_type(std::move(contentType));
}

}  // namespace

Error hasRequiredInvokeArgs(const std::string& appID, const std::string& methodName,
                            const std::string& verb) {
  if (appID.empty()) return Error::New("appID");
  if (methodName.empty()) return Error::New("methodName");
  if (verb.empty()) return Error::New("verb");
  return {};
}

std::pair<std::string, std::string> extractMethodAndQuery(const std::string& name) {
  const std::size_t mark = name.find('?');
  if (mark == std::string::npos) return {name, ""};
  return {name.substr(0, mark), name.substr(mark + 1)};
}

commonpb::HTTPExtension queryAndVerbToHTTPExtension(const std::string& query,
                                                    const std::string& verb) {
  commonpb::HTTPExtension extension;
  const auto found = commonpb::HTTPExtension_Verb_value.find(toUpperText(verb));
  if (found == commonpb::HTTPExtension_Verb_value.end()) return extension;
  extension.set_verb(static_cast<commonpb::HTTPExtension_Verb>(found->second));
  extension.set_querystring(query);
  return extension;
}

Result<std::string> GRPCClient::InvokeMethod(const CallContext& ctx, const std::string& appID,
                                             const std::string& methodName,
                                             const std::string& verb) {
  if (Error err = missingRequiredParameter(appID, methodName, verb)) return std::unexpected(err);
  const auto req = newInvokeServiceRequest(appID, methodName, verb);
  return invokeServiceWithRequest(ctx, &req);
}

Result<std::string> GRPCClient::InvokeMethodWithContent(const CallContext& ctx,
                                                        const std::string& appID,
                                                        const std::string& methodName,
                                                        const std::string& verb,
                                                        const DataContent* content) {
  if (Error err = missingRequiredParameter(appID, methodName, verb)) return std::unexpected(err);
  if (content == nullptr) return std::unexpected(Error::New("content required"));
  auto req = newInvokeServiceRequest(appID, methodName, verb);
  setPayload(req, content->Data, content->ContentType);
  return invokeServiceWithRequest(ctx, &req);
}

Result<std::string> GRPCClient::InvokeMethodWithCustomContent(
    const CallContext& ctx, const std::string& appID, const std::string& methodName,
    const std::string& verb, const std::string& contentType, const JSONValue& content) {
  if (Error err = missingRequiredParameter(appID, methodName, verb)) return std::unexpected(err);
  if (contentType.empty()) return std::unexpected(Error::New("content type required"));
  if (!content) return std::unexpected(Error::New("content required"));
  auto encoded = EncodeJSON(*content);
  if (!encoded) {
    return std::unexpected(
        Error::WrapWithoutStack("error serializing input struct", encoded.error()));
  }
  auto req = newInvokeServiceRequest(appID, methodName, verb);
  setPayload(req, std::move(*encoded), contentType);
  return invokeServiceWithRequest(ctx, &req);
}

Result<std::string> GRPCClient::invokeServiceWithRequest(
    const CallContext& ctx, const runtimepb::InvokeServiceRequest* req) {
  if (req == nullptr) return std::unexpected(Error::New("nil request"));
  auto reply = protoClient->InvokeService(withAuthToken(ctx), *req, CallOptions{});
  if (!reply) return std::unexpected(reply.error());
  if (!reply->has_data()) return std::string();
  return std::move(*reply->mutable_data()->mutable_value());
}

}  // namespace zorv::client
