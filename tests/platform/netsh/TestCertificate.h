#pragma once
// A self-signed certificate made by openssl at test time and put in the machine store
// ($ZEQ_MACHINE_ROOT).
#include <string>

#include "core/FileUtils.h"
#include "platform/httpapi/MachineStore.h"
#include "platform/service/ChildProcess.h"

// Its key and certificate files are written into AWorkFolder; returns the stored thumbprint, or "" when
// openssl failed.
inline std::string StoreTestCertificate(const std::string& AWorkFolder, const std::string& ACommonName) {
    const std::string key = JoinPath(AWorkFolder, "key.pem"), cert = JoinPath(AWorkFolder, "cert.pem");
    const int rc = service::RunChildProcess(
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-subj", "/CN=" + ACommonName, "-days", "2"},
        60000);
    if (rc != 0) return "";
    return machinestore::AddCertificate(ReadFileBytes(cert) + ReadFileBytes(key));
}
