#pragma once
// The second request stack's facade: each call makes a fresh executor and
// fixes its request type, MIME type and suffix; and ResultInfo, the server's
// answer envelope {"errCode", "msg", "respBody"} with its success flag.

#include <string>
#include <vector>

#include "earlier/net/HttpExecute.h"

namespace earlier {

class Http {
public:
    // Every Http object reads and writes the executor's one base address.
    std::string baseUrl() const { return HttpExecute::fetchBaseeUrl(); }
    void setBaseUrl(const std::string& url) { HttpExecute::updateBaseUrl(url); }

    static void getUrl(const std::string& url, const plat::Value& parametersDic, SuccessBlock success,
                       FailureBlock failure, const UrlSessionManagerPtr& sessionManager = nullptr);
    static void postUrl(const std::string& url, const plat::Value& parametersDic, SuccessBlock success,
                        FailureBlock failure, const UrlSessionManagerPtr& sessionManager = nullptr);
    static void putUrl(const std::string& url, const plat::Value& parametersDic, SuccessBlock success,
                       FailureBlock failure, const UrlSessionManagerPtr& sessionManager = nullptr);
    static void deleteUrl(const std::string& url, const plat::Value& parametersDic, SuccessBlock success,
                          FailureBlock failure, const UrlSessionManagerPtr& sessionManager = nullptr);
    static void downLoadUrl(const std::string& url, const plat::Value& parametersDic, ProgressBlock downLoadProgress,
                            DownloadBlock success, FailureBlock failure,
                            const UrlSessionManagerPtr& sessionManager = nullptr);
    // "image/jpeg" parts named "<time><i>.jpg".
    static void postImagesData(const std::vector<std::string>& images, const std::string& uploadUrl,
                               const std::string& name, const plat::Value& parametersDic, ProgressBlock uploadProgress,
                               SuccessBlock success, FailureBlock failure,
                               const UrlSessionManagerPtr& sessionManager = nullptr);
    // "application/octet-stream" parts with the suffix as given.
    static void postFilesData(const std::vector<std::string>& datas, const std::string& uploadUrl,
                              const std::string& name, const std::string& suffix, const plat::Value& parametersDic,
                              ProgressBlock uploadProgress, SuccessBlock success, FailureBlock failure,
                              const UrlSessionManagerPtr& sessionManager = nullptr);
    // The MIME type, or "audio/ogg"; the suffix, or "spx" (blank counts as none).
    static void postVoiceData(const std::vector<std::string>& datas, const std::string& uploadUrl,
                              const std::string& name, const std::string& mimeType, const std::string& suffix,
                              const plat::Value& parametersDic, ProgressBlock uploadProgress, SuccessBlock success,
                              FailureBlock failure, const UrlSessionManagerPtr& sessionManager = nullptr);
    // The files at those paths, as postFilesData.
    static void postWithFilesPaths(const std::vector<std::string>& paths, const std::string& uploadUrl,
                                   const std::string& name, const std::string& suffix, const plat::Value& parametersDic,
                                   ProgressBlock uploadProgress, SuccessBlock success, FailureBlock failure,
                                   const UrlSessionManagerPtr& sessionManager = nullptr);
    static void networkType(NetworkTypeBlock block);
};

class ResultInfo {
public:
    explicit ResultInfo(const plat::Value& answer);
    // Makes the result and hands it to the block (when there is one).
    static void requestDic(const plat::Value& answer, const std::function<void(const ResultInfo&)>& call);

    plat::Value errCode;
    plat::Value msg;
    plat::Value respBody;
    bool bsucces = false;
};

}  // namespace earlier
