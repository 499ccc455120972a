/*
 * Each object generates its own P-256 authority key and self-signed certificate in the
 * constructor, and issue() then signs server certificates with that key. A certificate passes
 * through newCertificate, add, sign and writeCertificate in that order. The order matters because
 * add takes its issuer from the pointer newCertificate last stored, and a signature covers just
 * what the certificate holds when it is made. Failing to make a key, add an extension, sign or
 * write a file throws std::runtime_error.
 */
#pragma once
// Certificates made on the spot for TLS tests: a private certificate authority and server
// certificates it signs for chosen names and addresses, written as PEM files into a folder.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

class TestCertificates {
public:
    struct Issued {
        std::string certFile, keyFile;
    };

    // A new authority whose certificate goes to dir/<name>-ca.pem.
    TestCertificates(std::string dir_, const std::string& name) : dir(std::move(dir_)) {
        caKey = newKey();
        ca = newCertificate(name + " test authority", caKey.get(), nullptr);
        add(ca.get(), NID_basic_constraints, "critical,CA:TRUE");
        add(ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        sign(ca.get(), caKey.get());
        caFile = dir + "/" + name + "-ca.pem";
        writeCertificate(caFile, ca.get());
    }

    // The authority's certificate, to be trusted by a client.
    const std::string& authorityFile() const { return caFile; }

    // A server certificate for the names ("DNS:localhost", "IP:127.0.0.1"), signed by this
    // authority, with its key: dir/<file>.pem and dir/<file>-key.pem.
    Issued issue(const std::string& file, const std::string& altNames) {
        // The server gets a key of its own, while the signature further down uses caKey, so a
        // client that trusts the authority can check the chain.
        auto key = newKey();
        auto cert = newCertificate("tessaly test server", key.get(), ca.get());
        add(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
        add(cert.get(), NID_ext_key_usage, "serverAuth");
        add(cert.get(), NID_subject_alt_name, altNames);
        sign(cert.get(), caKey.get());
        Issued out{dir + "/" + file + ".pem", dir + "/" + file + "-key.pem"};
        writeCertificate(out.certFile, cert.get());
        // The file is opened for writing from the start, so issuing twice under one name in the
        // same folder replaces the earlier files.
        FilePtr f(std::fopen(out.keyFile.c_str(), "w"));
        if (!f || PEM_write_PrivateKey(f.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
            throw std::runtime_error("cannot write " + out.keyFile);
        return out;
    }

private:
    struct FreeKey {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    struct FreeCert {
        void operator()(X509* c) const { X509_free(c); }
    };
    struct CloseFile {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
    using CertPtr = std::unique_ptr<X509, FreeCert>;
    using FilePtr = std::unique_ptr<FILE, CloseFile>;

    static KeyPtr newKey() {
        KeyPtr key(EVP_EC_gen("P-256"));
        if (!key) throw std::runtime_error("cannot make a key");
        return key;
    }

    CertPtr newCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer) {
        CertPtr cert(X509_new());
        // X.509 counts versions from zero, so 2 means version 3, the one that allows extensions.
        X509_set_version(cert.get(), 2);
        // The counter goes up before use: the authority gets serial 1 and its first issued
        // certificate 2, so no two from one authority share a serial.
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ++serial);
        // Starting an hour in the past keeps small clock differences from making the certificate
        // not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
        X509_set_pubkey(cert.get(), key);
        X509_NAME* name = X509_get_subject_name(cert.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
        // Without an issuer the certificate names itself as issuer, which makes the authority
        // self-issued.
        X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
        issuerOfNext = issuer ? issuer : cert.get();
        return cert;
    }

    void add(X509* cert, int nid, const std::string& value) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, issuerOfNext, cert, nullptr, nullptr, 0);
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        if (!ext) throw std::runtime_error("bad certificate extension " + value);
        // X509_add_ext stores a copy, so the extension made here still has to be freed.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }

    static void sign(X509* cert, EVP_PKEY* key) {
        if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign a certificate");
    }

    static void writeCertificate(const std::string& path, X509* cert) {
        FilePtr f(std::fopen(path.c_str(), "w"));
        if (!f || PEM_write_X509(f.get(), cert) != 1) throw std::runtime_error("cannot write " + path);
    }

    std::string dir;
    KeyPtr caKey;
    CertPtr ca;
    std::string caFile;
    // Not owned: it points at a certificate held by a CertPtr.
    X509* issuerOfNext = nullptr;
    long serial = 0;
};

} // namespace testing_support
