#include "earlier/net/Http.h"

#include <cstdio>
#include <memory>

using namespace plat;

namespace earlier {

namespace {

void request(const std::string& url, const Value& params, int type, const UrlSessionManagerPtr& client,
             SuccessBlock success, FailureBlock failure) {
    // Either block may be absent: the missing one is simply not called.
    std::make_shared<HttpExecute>()->requestWithUrl(url, params, type, client, std::move(success), std::move(failure));
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

void Http::getUrl(const std::string& url, const Value& params, SuccessBlock success, FailureBlock failure,
                  const UrlSessionManagerPtr& client) {
    request(url, params, HttpExecute::kGet, client, std::move(success), std::move(failure));
}

void Http::postUrl(const std::string& url, const Value& params, SuccessBlock success, FailureBlock failure,
                   const UrlSessionManagerPtr& client) {
    request(url, params, HttpExecute::kPost, client, std::move(success), std::move(failure));
}

void Http::putUrl(const std::string& url, const Value& params, SuccessBlock success, FailureBlock failure,
                  const UrlSessionManagerPtr& client) {
    request(url, params, HttpExecute::kPut, client, std::move(success), std::move(failure));
}

void Http::deleteUrl(const std::string& url, const Value& params, SuccessBlock success, FailureBlock failure,
                     const UrlSessionManagerPtr& client) {
    request(url, params, HttpExecute::kDelete, client, std::move(success), std::move(failure));
}

void Http::downLoadUrl(const std::string& url, const Value& params, ProgressBlock progress, DownloadBlock success,
                       FailureBlock failure, const UrlSessionManagerPtr& client) {
    std::make_shared<HttpExecute>()->downLoadUrl(url, params, client, std::move(progress), std::move(success),
                                                 std::move(failure));
}

void Http::postImagesData(const std::vector<std::string>& images, const std::string& url, const std::string& name,
                          const Value& params, ProgressBlock progress, SuccessBlock success, FailureBlock failure,
                          const UrlSessionManagerPtr& client) {
    std::make_shared<HttpExecute>()->uploadMutipleWithUrl(url, &images, nullptr, name, "image/jpeg", "jpg", params,
                                                          client, std::move(progress), std::move(success),
                                                          std::move(failure));
}

void Http::postFilesData(const std::vector<std::string>& datas, const std::string& url, const std::string& name,
                         const std::string& suffix, const Value& params, ProgressBlock progress,
                         SuccessBlock success, FailureBlock failure, const UrlSessionManagerPtr& client) {
    std::make_shared<HttpExecute>()->uploadMutipleWithUrl(url, &datas, nullptr, name, "application/octet-stream",
                                                          suffix, params, client, std::move(progress),
                                                          std::move(success), std::move(failure));
}

void Http::postVoiceData(const std::vector<std::string>& datas, const std::string& url, const std::string& name,
                         const std::string& mimeType, const std::string& suffix, const Value& params,
                         ProgressBlock progress, SuccessBlock success, FailureBlock failure,
                         const UrlSessionManagerPtr& client) {
    std::make_shared<HttpExecute>()->uploadMutipleWithUrl(
        url, &datas, nullptr, name, blank(mimeType) ? "audio/ogg" : mimeType, blank(suffix) ? "spx" : suffix, params,
        client, std::move(progress), std::move(success), std::move(failure));
}

void Http::postWithFilesPaths(const std::vector<std::string>& paths, const std::string& url, const std::string& name,
                              const std::string& suffix, const Value& params, ProgressBlock progress,
                              SuccessBlock success, FailureBlock failure, const UrlSessionManagerPtr& client) {
    std::make_shared<HttpExecute>()->uploadMutipleWithUrl(url, nullptr, &paths, name, "application/octet-stream",
                                                          suffix, params, client, std::move(progress),
                                                          std::move(success), std::move(failure));
}

void Http::networkType(NetworkTypeBlock block) {
    // The caller's block hears changes until the next exchange takes the monitor.
    std::make_shared<HttpExecute>()->networkType(std::move(block));
}

ResultInfo::ResultInfo(const Value& answer)
    : errCode(answer["errCode"]),
      msg(answer["msg"]),
      respBody(answer["respBody"]),
      bsucces(answer["errCode"].isString() && answer["errCode"].stringValue() == "0000") {
    std::fprintf(stderr, "self.bsucces value: %s\n", bsucces ? "YES" : "NO");
}

void ResultInfo::requestDic(const Value& answer, const std::function<void(const ResultInfo&)>& call) {
    ResultInfo info(answer);
    if (call) call(info);
    std::fprintf(stderr, "%s\n", info.bsucces ? "成功" : "失败");
}

}  // namespace earlier
