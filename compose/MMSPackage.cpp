/*
 * Keeps a multimedia message as twenty frame records whose names point at files in a work folder,
 * and moves it to and from a single package file. Setters copy or re-encode a source file into the
 * folder under a name chosen by NameFor, then store that name in the frame; the delete calls clear
 * names. SaveFile first writes an ini that lists each non-empty frame's time and names. It then
 * packs the ini and every named file as length-prefixed entries. LoadFile unpacks the entries back
 * into the folder and rebuilds the frames from the ini. The work folder is shared state:
 * ClearFolder empties it on Reset and before each load.
 */
#include "compose/MMSPackage.h"

#include "platform/AppPath.h"
#include "platform/AtomicFile.h"
#include "platform/RunLog.h"
#include "platform/TextCodec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

// SetImage fits decoded pictures into this box through FitSize; with the defaults, pictures up to
// 140 wide and 200 high keep their size.
int g_nMMSImageWidth = 140;
int g_nMMSImageHeight = 200;
int g_bNoImageCompress = 0;

namespace fs = std::filesystem;

namespace {

// Written as the first entry of every package, and read back from the work folder once LoadFile
// has unpacked the entries.
constexpr std::string_view kIniName = "QMX.ini";
constexpr int kDefaultSeconds = 5;
// LoadFile stops after this many ini blocks, so surplus blocks are ignored and the frame table is
// never indexed past its end.
constexpr int kMaxBlocks = mmspkg::kFrameCount;

// Zeroes every name so that FrameEmpty and the name checks see an unused frame, then restores the
// five-second default play time.
void ClearFrame(MMSFrame& f) {
    std::memset(&f, 0, sizeof f);
    f.nPlaySeconds = kDefaultSeconds;
}

// Copies at most 39 bytes and zero-fills the rest, so the field always ends in NUL; longer names
// are cut to 39 bytes.
void SetName(char (&field)[40], std::string_view gbk) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, gbk.data(), std::min(gbk.size(), sizeof field - 1));
}

// A frame counts as empty only when all five names are empty; its play time is not considered.
bool FrameEmpty(const MMSFrame& f) {
    return !f.szText[0] && !f.szImage[0] && !f.szSound[0] && !f.szApp[0] && !f.szVideo[0];
}

// Builds a two-digit name from the number: Fmt(3, "txt") gives "03.txt" and Fmt(25, "gif") gives
// "25.gif".
std::string Fmt(int n, const char* ext) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%s", n, ext);
    return buf;
}

// Last three characters of the lower-cased path.
std::string Tail3(const std::string& path) {
    const std::string low = codec::AsciiLower(path);
    // "Song.MP3" yields "mp3"; a path of fewer than three characters comes back whole,
    // lower-cased.
    return low.size() >= 3 ? low.substr(low.size() - 3) : low;
}

// Work-folder files are scratch copies: written in place, no sync.
bool WritePlain(const std::string& path, std::string_view data) {
    // An existing file of the same name is replaced; the result is false if opening, writing or
    // closing fails.
    files::File out(path, files::OpenMode::Replace);
    return out.ok() && out.Write(data, 0) && out.Close();
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && codec::IsAsciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && codec::IsAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && codec::IsAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Qt reader format of a format id; "" lets Qt detect, null means Qt cannot read it.
const char* QtFormat(int id, const std::string& ext) {
    // The ids are those GetImageType returns. 0 is an unknown extension; 2 (GIF) never reaches
    // here because SetImage copies GIFs unchanged.
    switch (id) {
    case 0: return "";
    case 1: return "bmp";
    case 3: return "jpeg";
    case 4: return "png";
    case 5: return "ico";
    case 6: return "tiff";
    case 7: return "tga";
    case 9: return "wbmp";
    case 11: case 12: return "jp2";
    // Id 14 covers pnm, pgm and ppm. Only "pgm" is read as pgm; the other two go to Qt's ppm
    // reader.
    case 14: return ext == "pgm" ? "pgm" : "ppm";
    default: return nullptr;  // pcx, wmf/emf, pgx, ras
    }
}

bool QtCanRead(const char* format) {
    // The empty auto-detect format is accepted without consulting the plugin list, so an
    // unreadable file only shows up when decoding.
    if (!*format) return true;
    return QImageReader::supportedImageFormats().contains(QByteArray(format));
}

}  // namespace

namespace mmspkg {

// Any ".." is refused, even inside a name such as "a..b". An embedded NUL is refused because the
// name is also used as a C string and as a path.
bool IsPlainName(std::string_view n) {
    if (n.empty() || n == ".") return false;
    if (n.find('\0') != std::string_view::npos) return false;
    if (n.find('/') != std::string_view::npos || n.find('\\') != std::string_view::npos) return false;
    return n.find("..") == std::string_view::npos;
}

// Fits the width first and then the height, keeping the aspect ratio with 64-bit integer
// arithmetic. With the 140 by 200 box: 280 by 100 becomes 140 by 50, and 100 by 400 becomes 50 by
// 200. 1000 by 1 would give a height of 0 and is raised to 1.
void FitSize(int& w, int& h, int boxW, int boxH) {
    if (w > boxW) {
        h = static_cast<int>(static_cast<long long>(boxW) * h / w);
        w = boxW;
    }
    if (h > boxH) {
        w = static_cast<int>(static_cast<long long>(boxH) * w / h);
        h = boxH;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
}

bool WriteGif(const QImage& image, const std::string& fsPath) {
    if (image.isNull()) return false;
    // GIF needs an indexed image, so the picture is reduced to at most 256 palette entries without
    // dithering.
    const QImage img = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = img.colorTable();
    int bits = 1;
    while ((1 << bits) < table.size() && bits < 8) ++bits;
    const int colours = 1 << bits;
    std::vector<GifColorType> pal(static_cast<std::size_t>(colours), GifColorType{0, 0, 0});
    for (int i = 0; i < table.size() && i < colours; ++i)
        pal[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(qRed(table[i])),
                                            static_cast<GifByteType>(qGreen(table[i])),
                                            static_cast<GifByteType>(qBlue(table[i]))};
    int err = 0;
    // giflib writes its own file: a temporary one, then synced and renamed by the file layer.
    const std::string tmp = fsPath + ".tmp";
    // Passing false lets giflib create or truncate the temporary file; on failure, err receives
    // giflib's error code.
    GifFileType* gif = EGifOpenFileName(tmp.c_str(), false, &err);
    if (!gif) return false;
    ColorMapObject* map = GifMakeMapObject(colours, pal.data());
    bool ok = map && EGifPutScreenDesc(gif, img.width(), img.height(), bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) == GIF_OK;
    // An Indexed8 scan line holds one byte per pixel, so each row is copied as exactly width bytes
    // into a buffer giflib can read.
    std::vector<GifPixelType> line(static_cast<std::size_t>(img.width()));
    for (int y = 0; ok && y < img.height(); ++y) {
        std::memcpy(line.data(), img.constScanLine(y), line.size());
        ok = EGifPutLine(gif, line.data(), img.width()) == GIF_OK;
    }
    // The file is closed even after an earlier failure so the handle is released; a failed close
    // alone also fails the write.
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
    if (map) GifFreeMapObject(map);
    // On any failure the temporary file is removed and the target path is left untouched.
    if (!ok) {
        files::Remove(tmp);
        return false;
    }
    return files::CommitWrittenFile(tmp, fsPath);
}

}  // namespace mmspkg

// Allocates exactly kFrameCount records and clears each one, so every frame starts empty with five
// seconds.
CMMSPackage::CMMSPackage() : m_pFrames(new MMSFrame[mmspkg::kFrameCount]) {
    for (int i = 0; i < mmspkg::kFrameCount; ++i) ClearFrame(m_pFrames[static_cast<std::size_t>(i)]);
}

CMMSPackage::~CMMSPackage() = default;

// Converts the GBK name to the file system's encoding and appends it to the work folder; the name
// itself is not checked here.
std::string CMMSPackage::WorkFile(std::string_view gbkName) const {
    return paths::ToFsPath(m_strWorkFolder) + "/" + codec::FromGbk(gbkName);
}

// Compares every name of every frame except except, ignoring ASCII case; passing -1 checks all
// frames, including the caller's own.
bool CMMSPackage::NameHeld(std::string_view name, int except) const {
    for (int i = 0; i < mmspkg::kFrameCount; ++i) {
        if (i == except) continue;
        const char* names[5];
        mmspkg::FrameNames(m_pFrames[static_cast<std::size_t>(i)], names);
        for (const char* n : names)
            if (*n && codec::EqualsIgnoreAsciiCase(n, name)) return true;
    }
    return false;
}

// A frame reuses its own "NN.ext" even when it already holds it, so rewriting text replaces the
// same file. When another frame holds that name, 20.ext to 99.ext are tried in order; a reloaded
// package is compacted, so frame 1 may hold "05.txt" when frame 5 asks for it. If all of those are
// taken, the shared name is returned anyway.
std::string CMMSPackage::NameFor(int nFrame, const char* ext) const {
    std::string name = Fmt(nFrame, ext);
    if (!NameHeld(name, nFrame)) return name;
    for (int k = mmspkg::kFrameCount; k <= 99; ++k) {
        std::string alt = Fmt(k, ext);
        if (!NameHeld(alt, -1)) return alt;
    }
    return name;
}

// Empty or non-plain names are ignored so nothing outside the work folder is removed, and a name
// another frame still holds keeps its file.
void CMMSPackage::DeleteUnshared(int nFrame, const char* name) {
    if (!*name || !mmspkg::IsPlainName(name) || NameHeld(name, nFrame)) return;
    files::Remove(WorkFile(name));
}

// Reads the whole source into memory and writes it under the GBK name; the result is false if
// either step fails.
bool CMMSPackage::CopyIn(const std::string& source, const std::string& gbkName) {
    std::string data;
    return files::ReadWholeFile(paths::ToFsPath(source), data) && WritePlain(WorkFile(gbkName), data);
}

void CMMSPackage::New() { Reset(); }

// Besides emptying the frames, this deletes the work folder's files and forgets the package path,
// so any unsaved content is gone.
void CMMSPackage::Reset() {
    m_bModified = 0;
    m_nFileSize = 0;
    m_nLastFrame = 0;
    m_pImage = nullptr;
    ClearFolder();
    m_strPath.clear();
    for (int i = 0; i < mmspkg::kFrameCount; ++i) ClearFrame(m_pFrames[static_cast<std::size_t>(i)]);
}

// Unlike Reset, this leaves the work folder files and the path in place; it always returns 1.
int CMMSPackage::ClearFrames() {
    for (int i = 0; i < mmspkg::kFrameCount; ++i) ClearFrame(m_pFrames[static_cast<std::size_t>(i)]);
    return 1;
}

void CMMSPackage::SetText(int nFrame, const std::string& strText, int /*nFlag*/) {
    if (!ValidFrame(nFrame)) return;
    MMSFrame& f = Frame(nFrame);
    // An empty string is treated as deleting the frame's text rather than writing an empty file.
    if (strText.empty()) {
        DeleteText(nFrame);
        return;
    }
    const std::string name = NameFor(nFrame, "txt");
    SetName(f.szText, name);
    // The text is stored as GBK, the same encoding the names and the ini use.
    WritePlain(WorkFile(name), codec::ToGbk(strText));
    m_bModified = 1;
}

void CMMSPackage::DeleteText(int nFrame) {
    if (!ValidFrame(nFrame)) return;
    MMSFrame& f = Frame(nFrame);
    // The name is copied before the field is zeroed because DeleteUnshared needs it afterwards;
    // the file is removed only when no other frame names it.
    const std::string held = f.szText;
    SetName(f.szText, "");
    DeleteUnshared(nFrame, held.c_str());
    m_bModified = 1;
}

void CMMSPackage::DeleteImage(int nFrame) {
    if (!ValidFrame(nFrame)) return;
    // Only the name is cleared. The file stays in the work folder, but since SaveFile writes only
    // named files, it is left out of the next package.
    SetName(Frame(nFrame).szImage, "");
    m_bModified = 1;
}

void CMMSPackage::DeleteSound(int nFrame) {
    if (!ValidFrame(nFrame)) return;
    // As with pictures, only the name is cleared.
    SetName(Frame(nFrame).szSound, "");
    m_bModified = 1;
}

int CMMSPackage::SetImage(int nFrame, const std::string& strSource, int /*nFlag*/) {
    if (!ValidFrame(nFrame)) return 0;
    const std::string src = paths::ToFsPath(strSource);
    // An empty, missing or directory source gives 0 and leaves the frame unchanged.
    if (strSource.empty() || !paths::FileExists(src) || paths::IsDirectory(src)) return 0;
    const std::string ext = codec::AsciiLower(GetFileExt(strSource));
    const int id = GetImageType(ext);
    // GIF sources are copied byte for byte under an "NN.gif" name, so animation is kept and no
    // size fitting applies.
    if (id == 2) {
        const std::string name = NameFor(nFrame, "gif");
        if (!CopyIn(strSource, name)) return 0;
        SetName(Frame(nFrame).szImage, name);
        m_bModified = 1;
        return 1;
    }
    const char* format = QtFormat(id, ext);
    // A format Qt has no reader for, or no installed plugin for, gives 0.
    if (!format || !QtCanRead(format)) return 0;
    QImageReader reader(QString::fromStdString(src), QByteArray(format));
    // When a format is named, content detection is turned off so the file is decoded only as that
    // format.
    if (*format) reader.setAutoDetectImageFormat(false);
    QImage img = reader.read();
    if (img.isNull()) return 0;
    int w = img.width(), h = img.height();
    // Pictures larger than the box are scaled down with their aspect ratio kept; smaller ones keep
    // their size.
    mmspkg::FitSize(w, h, g_nMMSImageWidth, g_nMMSImageHeight);
    if (w != img.width() || h != img.height())
        img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    std::string name = NameFor(nFrame, "jpg");
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // JPEG has no alpha, so pictures with an alpha channel are first flattened to RGB32. If
    // encoding or writing the JPEG fails, a GIF is written under a fresh "gif" name instead; the
    // call returns 0 only if that also fails.
    if (!writer.write(img.hasAlphaChannel() ? img.convertToFormat(QImage::Format_RGB32) : img) ||
        !WritePlain(WorkFile(name), std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())))) {
        name = NameFor(nFrame, "gif");
        if (!mmspkg::WriteGif(img, WorkFile(name))) return 0;
    }
    SetName(Frame(nFrame).szImage, name);
    m_bModified = 1;
    return 1;
}

std::string CMMSPackage::SetSound(int nFrame, const std::string& strSource) {
    if (!ValidFrame(nFrame)) return {};
    const std::string src = paths::ToFsPath(strSource);
    if (strSource.empty() || !paths::FileExists(src) || paths::IsDirectory(src)) return {};
    // The source's last three characters pick the extension from a fixed list; any other tail gets
    // "mid".
    const std::string t = Tail3(strSource);
    const char* ext = "mid";
    for (const char* e : {"amr", "mp3", "mmf", "aac", "mfm", "adp"})
        if (t == e) ext = e;
    const std::string name = NameFor(nFrame, ext);
    SetName(Frame(nFrame).szSound, name);
    CopyIn(strSource, name);
    m_bModified = 1;
    // Returns the work-folder path of the copy, or an empty string when the frame or the source is
    // invalid.
    return WorkFile(name);
}

int CMMSPackage::SetApp(int nFrame, const std::string& strSource) {
    if (!ValidFrame(nFrame) || strSource.empty()) return 0;
    const std::string src = paths::ToFsPath(strSource);
    if (!paths::FileExists(src) || paths::IsDirectory(src)) return 0;
    const std::string t = Tail3(strSource);
    // "jar" and "jad" keep their extension; every other source is named ".sis".
    const std::string name = NameFor(nFrame, t == "jar" ? "jar" : t == "jad" ? "jad" : "sis");
    CopyIn(strSource, name);
    SetName(Frame(nFrame).szApp, name);
    m_bModified = 1;
    return 1;
}

int CMMSPackage::SetVideo(int nFrame, const std::string& strSource) {
    if (!ValidFrame(nFrame) || strSource.empty()) return 0;
    const std::string src = paths::ToFsPath(strSource);
    if (!paths::FileExists(src) || paths::IsDirectory(src)) return 0;
    // Videos are always named ".3gp", whatever the source's extension.
    const std::string name = NameFor(nFrame, "3gp");
    CopyIn(strSource, name);
    SetName(Frame(nFrame).szVideo, name);
    m_bModified = 1;
    return 1;
}

int CMMSPackage::Save(const std::string& strPath, int /*nFlag*/) {
    // Needs a path and at least one non-empty frame; otherwise it returns 0 and nothing is
    // written.
    if (strPath.empty()) return 0;
    bool any = false;
    for (int i = 0; i < mmspkg::kFrameCount && !any; ++i) any = !FrameEmpty(Frame(i));
    if (!any) return 0;
    // The path is recorded before SaveFile because SaveFile writes to m_strPath; it stays set even
    // when the write fails.
    m_strPath = strPath;
    if (!SaveFile()) return 0;  // a package that was not written is not reported as saved
    m_bModified = 0;
    return 1;
}

int CMMSPackage::Open(const std::string& strPath) {
    if (strPath.empty()) return 0;
    // Reset empties the work folder before loading, so files from the previous package cannot
    // reappear. 1 is returned for any non-empty path, whatever LoadFile reports.
    Reset();
    m_strPath = strPath;
    LoadFile();
    return 1;
}

// Each non-empty frame becomes one block: the time key, "=", the seconds, then one name per line
// in FrameNames order. Blocks are separated by a blank line. Empty frames are skipped, so a reload
// numbers the frames consecutively.
int CMMSPackage::WriteIni() {
    std::string ini;
    const std::string timeKey = codec::ToGbk("[播放时间]=");
    for (int i = 0; i < mmspkg::kFrameCount; ++i) {
        const MMSFrame& f = Frame(i);
        if (FrameEmpty(f)) continue;
        if (!ini.empty()) ini += "\r\n";
        ini += timeKey;
        // With automatic page turning off, every block gets 1000, which LoadFile reads back as the
        // signal to turn it off again.
        ini += std::to_string(m_bAutoPageTurn ? f.nPlaySeconds : 1000);
        ini += "\r\n";
        const char* names[5];
        mmspkg::FrameNames(f, names);
        for (const char* n : names) {
            if (!*n) continue;
            ini += n;
            ini += "\r\n";
        }
    }
    return WritePlain(WorkFile(kIniName), ini) ? 1 : 0;
}

int CMMSPackage::SaveFile() {
    // A package without its ini, or without a file the work folder holds, is not written.
    if (!WriteIni() || m_strPath.empty()) return 0;
    // The package is built in the atomic writer and replaces the target only on Commit, so a
    // failed save leaves an existing file as it was.
    files::AtomicFileWriter out(paths::ToFsPath(m_strPath));
    if (!out.ok()) return 0;
    std::string data;
    bool whole = true;
    // Each entry holds two 32-bit values (name length, then data length), followed by the GBK name
    // and the data. A 12-byte "03.txt" gives 6, 12, "03.txt" and the data: 26 bytes in all. A
    // missing or empty file is skipped, but one that exists and cannot be read fails the whole
    // save.
    auto entry = [&](std::string_view gbkName) {
        const std::string path = WorkFile(gbkName);
        if (GetFileSize(path) <= 0) return;
        if (!files::ReadWholeFile(path, data)) {
            whole = false;
            return;
        }
        const std::uint32_t head[2] = {static_cast<std::uint32_t>(gbkName.size()),
                                       static_cast<std::uint32_t>(data.size())};
        out.Write(head, sizeof head);  // little-endian host
        out.Write(gbkName);
        out.Write(data);
    };
    // The ini goes first, though LoadFile does not depend on the order because it reads the ini
    // from the folder after unpacking.
    entry(kIniName);
    for (int i = 0; i < mmspkg::kFrameCount; ++i) {
        const char* names[5];
        mmspkg::FrameNames(Frame(i), names);
        for (const char* n : names)
            if (*n && mmspkg::IsPlainName(n)) entry(n);
    }
    return whole && out.Commit() ? 1 : 0;
}

int CMMSPackage::LoadFile() {
    // The folder is emptied even if the load then fails, so a failed load leaves no stale files
    // behind.
    ClearFolder();
    if (m_strPath.empty()) return 0;
    const std::string path = paths::ToFsPath(m_strPath);
    if (!paths::FileExists(path) || paths::IsDirectory(path)) return 0;
    const long long size = GetFileSize(path);
    // The size is clamped to INT32_MAX to fit the int field.
    m_nFileSize = static_cast<int>(std::min<long long>(size, INT32_MAX));
    std::string file;
    if (!files::ReadWholeFile(path, file)) return 0;

    // Entries up to the end; one that runs past the end ends the walk.
    std::size_t pos = 0;
    // At least an eight-byte header must remain; a shorter tail is ignored.
    while (file.size() - pos >= 8) {
        std::uint32_t n = 0, d = 0;
        std::memcpy(&n, file.data() + pos, 4);
        std::memcpy(&d, file.data() + pos + 4, 4);
        pos += 8;
        // The lengths are compared against the remaining bytes by subtraction so n + d cannot
        // overflow. With 20 bytes left after the header, n = 6 and d = 15 stops the walk because
        // 15 > 14.
        if (n > file.size() - pos || d > file.size() - pos - n) break;
        const std::string_view name(file.data() + pos, n);
        const std::string_view data(file.data() + pos + n, d);
        pos += static_cast<std::size_t>(n) + d;
        if (!mmspkg::IsPlainName(name)) continue;  // nothing outside the work folder
        // A file missing from the work folder would be missing from the next save too.
        if (!WritePlain(WorkFile(name), data)) {
            runlog::Append("彩信工作文件写入失败：" + WorkFile(name));
            return 0;
        }
    }

    std::string ini;
    if (!files::ReadWholeFile(WorkFile(kIniName), ini)) return 0;
    // Every load starts with automatic page turning on; only a time of 1000 or more turns it off.
    m_bAutoPageTurn = 1;
    const std::string timeKey = codec::ToGbk("[播放时间]");
    std::string_view text = Trim(ini);
    int k = 0;
    while (!text.empty() && k < kMaxBlocks) {
        std::string_view blockView;
        // Blocks are split at the blank line; the kept part includes one "\r\n", which the trim
        // below removes.
        if (const std::size_t sep = text.find("\r\n\r\n"); sep != std::string_view::npos) {
            blockView = text.substr(0, sep + 2);
            text = text.substr(sep + 4);
        } else {
            blockView = text;
            text = {};
        }
        blockView = Trim(blockView);
        // Runs of extra blank lines produce empty blocks, which are skipped without using up a
        // frame.
        if (blockView.empty()) {
            text = TrimEnd(text);
            continue;
        }
        std::string block(blockView);
        // A final CRLF makes sure the line loop below finds the last line too.
        block += "\r\n";
        // This default applies when a block has no time key or when automatic page turning is off.
        int seconds = 8;
        if (block.find(timeKey) != std::string::npos) {
            const std::size_t eq = block.find('=');
            if (eq != std::string::npos && eq > 0) {
                const std::size_t end = block.find("\r\n", eq);
                long long v = 0;
                // Reads at most ten digits after the block's first "=" and stops at the first
                // non-digit: "=12x" gives 12, and "=" alone gives 0.
                for (std::size_t i = eq + 1; i < end && i < eq + 11 && block[i] >= '0' && block[i] <= '9'; ++i)
                    v = v * 10 + (block[i] - '0');
                seconds = static_cast<int>(v);
                if (seconds >= 1000) m_bAutoPageTurn = 0;
            }
            // Drops the block's first line, where WriteIni puts the time line.
            block.erase(0, block.find("\r\n") + 2);
        }
        // Once any block has turned automatic page turning off, this block and every later one get
        // 8 seconds; earlier blocks keep their parsed times.
        if (m_bAutoPageTurn == 0) seconds = 8;
        // Ends up as the index of the last block loaded.
        m_nLastFrame = k;
        MMSFrame& f = Frame(k);
        ClearFrame(f);
        f.nPlaySeconds = seconds;
        std::size_t start = 0;
        for (std::size_t e; (e = block.find("\r\n", start)) != std::string::npos; start = e + 2) {
            const std::string_view line(block.data() + start, e - start);
            // Names that would not fit a field, or that could reach outside the work folder, are
            // dropped.
            if (line.size() >= mmspkg::kNameWidth || !mmspkg::IsPlainName(line)) continue;
            const std::string low = codec::AsciiLower(line);
            // A line counts for a kind when its extension appears anywhere after the first
            // character, so "a.txt.gif" is text, because text is tested first. Lines matching no
            // kind are ignored.
            auto has = [&](std::initializer_list<const char*> exts) {
                for (const char* x : exts) {
                    const std::size_t p = low.find(x);
                    if (p != std::string::npos && p > 0) return true;
                }
                return false;
            };
            // The line keeps its own case: it names a file of a case-sensitive folder.
            if (has({".txt"})) SetName(f.szText, line);
            else if (has({".gif", ".jpg", ".png", ".bmp"})) SetName(f.szImage, line);
            else if (has({".wav", ".mid", ".amr", ".mp3", ".mmf", ".aac", ".mfm", ".adp"})) SetName(f.szSound, line);
            else if (has({".jar", ".jad", ".sis"})) SetName(f.szApp, line);
            else if (has({".3gp"})) SetName(f.szVideo, line);
        }
        ++k;
        text = TrimEnd(text);
    }
    return 1;
}

void CMMSPackage::ClearFolder() {
    if (m_strWorkFolder.empty()) return;
    std::error_code ec;
    const fs::path dir = paths::ToFsPath(m_strWorkFolder);
    std::vector<fs::path> doomed;
    // An error ends the scan quietly. Only the top level's files and links are collected, and
    // removal waits until the scan is over so the iterator is not disturbed.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        // Plain files, and links (the link only): a link left here would let a load write through it.
        if (fs::is_regular_file(st) || fs::is_symlink(st)) doomed.push_back(it->path());
    }
    for (const fs::path& p : doomed) files::Remove(p.string());
}

std::string CMMSPackage::GetFileExt(const std::string& path) {
    // Returns the text after the last dot: "pic.JPG" gives "JPG", and a path with no dot gives an
    // empty string.
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// Matching ignores case; unknown extensions give 0, which SetImage passes to Qt with
// auto-detection.
int CMMSPackage::GetImageType(const std::string& ext) {
    struct Entry {
        const char* ext;
        int id;
    };
    static const Entry kTable[] = {
        {"bmp", 1},  {"gif", 2},  {"jpg", 3},  {"jpeg", 3}, {"png", 4},  {"ico", 5},  {"tiff", 6},
        {"tif", 6},  {"tga", 7},  {"pcx", 8},  {"wbmp", 9}, {"wmf", 10}, {"emf", 10}, {"jp2", 11},
        {"j2k", 11}, {"jpc", 12}, {"j2c", 12}, {"pgx", 13}, {"ras", 15}, {"pnm", 14}, {"pgm", 14},
        {"ppm", 14}};
    const std::string low = codec::AsciiLower(ext);
    for (const Entry& e : kTable)
        if (low == e.ext) return e.id;
    return 0;
}

long long CMMSPackage::GetFileSize(const std::string& path) {
    const long long n = paths::FileSize(path);
    // Errors are reported as 0, the same as an empty file, so callers treat both as nothing to
    // read.
    return n < 0 ? 0 : n;
}

// Returns the byte count: 0 for a directory, a failed read or an empty file. The buffer is cleared
// first.
std::size_t CMMSPackage::ReadWholeFile(const std::string& path, std::string& buffer) {
    buffer.clear();
    if (paths::IsDirectory(path) || !files::ReadWholeFile(path, buffer)) return 0;
    return buffer.size();
}
