#include "compose/WaveFile.h"

#include "core/Helpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

CWaveFormat::CWaveFormat() {
    m_wfx.wFormatTag = 1;
    m_wfx.nChannels = 1;
    m_wfx.nSamplesPerSec = 8000;
    m_wfx.wBitsPerSample = 16;
    m_wfx.cbSize = 0;
    Recompute();
}

void CWaveFormat::Recompute() {
    m_wfx.nAvgBytesPerSec = m_wfx.wBitsPerSample / 8 * m_wfx.nSamplesPerSec;
    m_wfx.nBlockAlign = static_cast<std::uint16_t>(m_wfx.wBitsPerSample / 8 * m_wfx.nChannels);
}

void CWaveFormat::SetBits(std::uint16_t bits) {
    m_wfx.wBitsPerSample = bits;
    Recompute();
}

void CWaveFormat::SetRate(std::uint32_t rate) {
    m_wfx.nSamplesPerSec = rate;
    Recompute();
}

void CWaveFormat::SetChannels(std::uint16_t channels) {
    m_wfx.nChannels = channels;
    Recompute();
}

wave::PcmFormat CWaveFormat::Pcm() const {
    wave::PcmFormat f;
    f.rate = m_wfx.nSamplesPerSec;
    f.channels = m_wfx.nChannels;
    f.bits = m_wfx.wBitsPerSample;
    return f;
}

CMemBlock::CMemBlock(std::size_t size, bool owned) : m_bOwned(owned ? 1 : 0) {
    m_pData = size ? std::malloc(size) : nullptr;
    if (size && !m_pData) {
        MessageBoxFormat("Out of memory!");
        return;
    }
    m_nSize = size;
}

CMemBlock::CMemBlock(void* data, std::size_t size) : m_pData(data), m_nSize(data ? size : 0) {}

CMemBlock::~CMemBlock() {
    if (m_bOwned) std::free(m_pData);
}

void CMemBlock::Free() {
    std::free(m_pData);
    m_pData = nullptr;
    m_nSize = 0;
}

namespace {

bool ReadExact(files::File& f, void* buf, std::size_t len, long long at) {
    std::size_t got = 0;
    return f.Read(buf, len, got, at) && got == len;
}

bool Get32(files::File& f, long long at, std::uint32_t& v) {
    unsigned char b[4];
    if (!ReadExact(f, b, 4, at)) return false;
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

void Put32(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.append(b, 4);
}

bool Put32At(files::File& f, long long at, std::uint32_t v) {
    std::string b;
    Put32(b, v);
    return f.Write(b, at);
}

// Finds the sub-chunk with the tag from at up to end; at becomes the offset of its data.
bool Descend(files::File& f, const char* tag, long end, long& at, std::uint32_t& size) {
    for (;;) {
        if (at < 0 || end - at < 8) return false;
        char id[4];
        if (!ReadExact(f, id, 4, at) || !Get32(f, at + 4, size)) return false;
        if (std::memcmp(id, tag, 4) == 0) {
            at += 8;
            return true;
        }
        const long next = at + 8 + static_cast<long>(size) + static_cast<long>(size & 1);
        if (next > end) return false;
        at = next;
    }
}

}  // namespace

CWaveFile::CWaveFile(const std::string& fsPath, const CWaveFormat& format) : m_strPath(fsPath) {
    Create(format);
}

CWaveFile::CWaveFile(const std::string& fsPath) : m_strPath(fsPath) { Open(); }

CWaveFile::~CWaveFile() { Close(); }

void CWaveFile::Fail(const char* text) {
    MessageBoxFormat("%s", text);
    m_file.Close();
    m_nMode = modeClosed;
}

bool CWaveFile::Create(const CWaveFormat& format) {
    Close();
    m_wfx = format.m_wfx;
    m_wfx.cbSize = 0;
    m_nBufferSize = format.m_nBufferSize;
    m_bWriteFailed = false;
    m_file = files::File(m_strPath, files::OpenMode::Replace);
    if (!m_file.ok()) return false;
    std::string head = "RIFF";
    Put32(head, 0);
    head += "WAVEfmt ";
    Put32(head, sizeof m_wfx + m_wfx.cbSize);
    head.append(reinterpret_cast<const char*>(&m_wfx), sizeof m_wfx);
    head += "data";
    Put32(head, 0);
    if (!m_file.Write(head, 0)) {
        m_file.Close();
        return false;
    }
    m_nRiffStart = 4;
    m_nDataStart = kDataOffset;
    m_nPos = kDataOffset;
    m_nMode = modeWrite;
    return true;
}

bool CWaveFile::Open() {
    Close();
    m_file = files::File(m_strPath, files::OpenMode::Read);
    if (!m_file.ok()) {
        Fail("Error descending into file");
        return false;
    }
    const long fileEnd = static_cast<long>(m_file.Size());
    char riff[4], form[4];
    std::uint32_t riffSize = 0;
    if (!ReadExact(m_file, riff, 4, 0) || !Get32(m_file, 4, riffSize) || !ReadExact(m_file, form, 4, 8) ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(form, "WAVE", 4) != 0) {
        Fail("Error descending into file");
        return false;
    }
    std::uint32_t size = 0;
    long at = 12;
    if (!Descend(m_file, "fmt ", fileEnd, at, size)) {
        Fail("Error descending in wave file");
        return false;
    }
    const long fmtData = at;
    // The record holds 18 bytes; a longer chunk's rest is beyond the format.
    WAVEFORMATEX wfx{};
    std::size_t got = 0;
    m_file.Read(&wfx, std::min<std::size_t>(size, sizeof wfx), got, fmtData);
    if (size < 16 || got < 16) {
        Fail("Error descending in wave file");
        return false;
    }
    at = fmtData + static_cast<long>(size) + static_cast<long>(size & 1);
    if (at > fileEnd) {
        Fail("Error ascending in File");
        return false;
    }
    if (!Descend(m_file, "data", fileEnd, at, size)) {
        Fail("error reading data chunk");
        return false;
    }
    m_wfx = wfx;
    m_nDataStart = at;
    m_nDataEnd = m_nDataStart + std::min<long>(static_cast<long>(size), fileEnd - m_nDataStart);
    m_nPos = m_nDataStart;
    m_nMode = modeRead;
    return true;
}

bool CWaveFile::Close() {
    bool good = true;
    if (m_file.ok() && m_nMode == modeWrite) {
        // The sizes, now that the samples are all there.
        good = !m_bWriteFailed && Put32At(m_file, m_nDataStart - 4, static_cast<std::uint32_t>(m_nPos - m_nDataStart)) &&
               Put32At(m_file, m_nRiffStart, static_cast<std::uint32_t>(m_nPos - 8));
    }
    good = m_file.Close() && good;
    m_nMode = modeClosed;
    return good;
}

bool CWaveFile::Write(const CMemBlock& block) {
    if (m_nMode != modeWrite) return false;
    if (!m_file.Write(block.GetBuffer(), block.GetSize(), m_nPos)) {
        m_bWriteFailed = true;
        return false;
    }
    m_nPos += static_cast<long>(block.GetSize());
    return true;
}

bool CWaveFile::Read(CMemBlock& block) {
    if (m_nMode != modeRead) return false;
    const std::size_t want = std::min<std::size_t>(block.GetSize(), m_nPos < m_nDataEnd ? m_nDataEnd - m_nPos : 0);
    std::size_t n = 0;
    if (want) m_file.Read(block.GetBuffer(), want, n, m_nPos);
    m_nPos += static_cast<long>(n);
    block.SetSize(n);
    return n > 0;
}
