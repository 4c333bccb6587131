/*
 * Turns static calls into calls on an HttpExecute object made for that one call. The four plain
 * methods share request() and differ only in the type they pass; the upload methods end in
 * uploadMutipleWithUrl, with either data in memory or paths to read. Nothing is returned, so
 * results, errors and progress reach the caller through the blocks alone. ResultInfo serves the
 * other end: it takes a received answer apart and judges its success.
 */
#include "earlier/net/Http.h"

#include <cstdio>
#include <memory>

using namespace plat;

namespace earlier {

namespace {

// The executor calls shared_from_this(), so it has to be owned by a shared_ptr. The temporary
// pointer may go at once, because the pending exchange holds the object.
void request(const std::string& url, const Value& parametersDic, int type, const UrlSessionManagerPtr& sessionManager,
             SuccessBlock success, FailureBlock failure) {
    // Either block may be absent: the missing one is simply not called.
    std::make_shared<HttpExecute>()->requestWithUrl(url, parametersDic, type, sessionManager, std::move(success),
                                                    std::move(failure));
}

// An empty text counts as blank too, since the search then finds no character outside the set.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

// A null sessionManager is allowed here and in the methods below: the executor then uses its
// shared client.
void Http::getUrl(const std::string& url, const Value& parametersDic, SuccessBlock success, FailureBlock failure,
                  const UrlSessionManagerPtr& sessionManager) {
    request(url, parametersDic, HttpExecute::kGet, sessionManager, std::move(success), std::move(failure));
}

void Http::postUrl(const std::string& url, const Value& parametersDic, SuccessBlock success, FailureBlock failure,
                   const UrlSessionManagerPtr& sessionManager) {
    request(url, parametersDic, HttpExecute::kPost, sessionManager, std::move(success), std::move(failure));
}

void Http::putUrl(const std::string& url, const Value& parametersDic, SuccessBlock success, FailureBlock failure,
                  const UrlSessionManagerPtr& sessionManager) {
    request(url, parametersDic, HttpExecute::kPut, sessionManager, std::move(success), std::move(failure));
}

// As with a GET, the executor puts the parameters into the query and not into a body.
void Http::deleteUrl(const std::string& url, const Value& parametersDic, SuccessBlock success, FailureBlock failure,
                     const UrlSessionManagerPtr& sessionManager) {
    request(url, parametersDic, HttpExecute::kDelete, sessionManager, std::move(success), std::move(failure));
}

// sessionManager has no effect on a download; the executor ignores it.
void Http::downLoadUrl(const std::string& url, const Value& parametersDic, ProgressBlock downLoadProgress,
                       DownloadBlock success, FailureBlock failure, const UrlSessionManagerPtr& sessionManager) {
    std::make_shared<HttpExecute>()->downLoadUrl(url, parametersDic, sessionManager, std::move(downLoadProgress),
                                                 std::move(success), std::move(failure));
}

void Http::postImagesData(const std::vector<std::string>& images, const std::string& uploadUrl, const std::string& name,
                          const Value& parametersDic, ProgressBlock uploadProgress, SuccessBlock success,
                          FailureBlock failure, const UrlSessionManagerPtr& sessionManager) {
    // The list is only borrowed: the executor copies it before it returns, so the caller's vector
    // need not outlive the exchange.
    std::make_shared<HttpExecute>()->uploadMutipleWithUrl(uploadUrl, &images, nullptr, name, "image/jpeg", "jpg",
                                                          parametersDic, sessionManager, std::move(uploadProgress),
                                                          std::move(success), std::move(failure));
}

void Http::postFilesData(const std::vector<std::string>& datas, const std::string& uploadUrl, const std::string& name,
                         const std::string& suffix, const Value& parametersDic, ProgressBlock uploadProgress,
                         SuccessBlock success, FailureBlock failure, const UrlSessionManagerPtr& sessionManager) {
    std::make_shared<HttpExecute>()->uploadMutipleWithUrl(
        uploadUrl, &datas, nullptr, name, "application/octet-stream", suffix, parametersDic, sessionManager,
        std::move(uploadProgress), std::move(success), std::move(failure));
}

void Http::postVoiceData(const std::vector<std::string>& datas, const std::string& uploadUrl, const std::string& name,
                         const std::string& mimeType, const std::string& suffix, const Value& parametersDic,
                         ProgressBlock uploadProgress, SuccessBlock success, FailureBlock failure,
                         const UrlSessionManagerPtr& sessionManager) {
    // A blank type has to be replaced here, because the executor's own default for one is
    // image/png. A mimeType of two spaces thus gives audio/ogg.
    std::make_shared<HttpExecute>()->uploadMutipleWithUrl(
        uploadUrl, &datas, nullptr, name, blank(mimeType) ? "audio/ogg" : mimeType, blank(suffix) ? "spx" : suffix,
        parametersDic, sessionManager, std::move(uploadProgress), std::move(success), std::move(failure));
}

void Http::postWithFilesPaths(const std::vector<std::string>& paths, const std::string& uploadUrl,
                              const std::string& name, const std::string& suffix, const Value& parametersDic,
                              ProgressBlock uploadProgress, SuccessBlock success, FailureBlock failure,
                              const UrlSessionManagerPtr& sessionManager) {
    // The null data pointer makes the executor read the files itself. One unreadable path fails
    // the whole upload.
    std::make_shared<HttpExecute>()->uploadMutipleWithUrl(
        uploadUrl, nullptr, &paths, name, "application/octet-stream", suffix, parametersDic, sessionManager,
        std::move(uploadProgress), std::move(success), std::move(failure));
}

void Http::networkType(NetworkTypeBlock block) {
    // The caller's block hears changes until the next exchange takes the monitor.
    std::make_shared<HttpExecute>()->networkType(std::move(block));
}

// Success needs the text "0000": a numeric 0 or an absent code leaves bsucces false.
ResultInfo::ResultInfo(const Value& answer)
    : errCode(answer["errCode"]),
      msg(answer["msg"]),
      respBody(answer["respBody"]),
      bsucces(answer["errCode"].isString() && answer["errCode"].stringValue() == "0000") {
    std::fprintf(stderr, "self.bsucces value: %s\n", bsucces ? "YES" : "NO");
}

// The result lives only for the length of this call, so a block that needs it later has to copy
// it. The log line comes after the block has run.
void ResultInfo::requestDic(const Value& answer, const std::function<void(const ResultInfo&)>& call) {
    ResultInfo info(answer);
    if (call) call(info);
    std::fprintf(stderr, "%s\n", info.bsucces ? "成功" : "失败");
}

}  // namespace earlier
