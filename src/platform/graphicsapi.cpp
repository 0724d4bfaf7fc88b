#include "graphicsapi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <QThread>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGui/private/qrhi_p.h>
#include <QtGui/private/qrhigles2_p.h>
#include <QtGui/private/qshader_p.h>
#ifdef _WIN32
#include "win/hlslcompiler.h"

#include <QtGui/private/qrhid3d11_p.h>
#endif

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvra::platform {
namespace {

struct BackEnd {
    QSGRendererInterface::GraphicsApi api;
    QRhi::Implementation implementation;
    QLatin1StringView name;
};

/// The back ends worth trying, the platform's preferred first.
constexpr BackEnd kBackEnds[] = {
#ifdef _WIN32
    {QSGRendererInterface::Direct3D11, QRhi::D3D11, QLatin1StringView("Direct3D 11")},
#endif
    {QSGRendererInterface::OpenGL, QRhi::OpenGLES2, QLatin1StringView("OpenGL")},
};

/// Keeps the first warning that Qt prints on one thread while that thread is watched, after passing
/// it on: the graphics back ends say only there why they failed (a shader that does not compile, a
/// context that cannot be made). Its handler is put in front of Qt's once and stays for the life of
/// the process, so that a handler installed after it (the log file's) is never undone; it only passes
/// messages on while no thread is watched. One thread at a time.
class FirstWarning {
public:
    /// Puts the handler in front of Qt's, once; before the first object.
    static void install() {
        static std::once_flag installed;
        std::call_once(installed, [] {
            // Held while installing, so that a message on another thread finds where to pass it on.
            std::lock_guard lock(s_mutex);
            s_previous = qInstallMessageHandler(&FirstWarning::handle);
        });
    }

    /// Watches the calling thread until the object goes.
    FirstWarning() {
        install();
        std::lock_guard lock(s_mutex);
        s_thread = QThread::currentThread();
        s_text.clear();
    }
    ~FirstWarning() {
        std::lock_guard lock(s_mutex);
        s_thread = nullptr;
    }
    FirstWarning(const FirstWarning &) = delete;
    FirstWarning &operator=(const FirstWarning &) = delete;

    /// The first warning so far, or an empty text.
    QString text() const {
        std::lock_guard lock(s_mutex);
        return s_text;
    }

    /// Adds the first warning so far to failure, which is not empty, in brackets.
    QString explain(const QString &failure) const {
        const QString warning = text();
        return warning.isEmpty() ? failure : failure + QStringLiteral(" (") + warning + QLatin1Char(')');
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard lock(s_mutex);
            if (QThread::currentThread() == s_thread && type != QtDebugMsg && type != QtInfoMsg &&
                s_text.isEmpty())
                s_text = message.simplified();
            previous = s_previous;
        }
        previous(type, context, message);
    }

    static inline std::mutex s_mutex;
    static inline QThread *s_thread = nullptr;
    static inline QString s_text;
    static inline QtMessageHandler s_previous = nullptr;
};

QShader quickShader(const QString &name) {
    QFile file(QStringLiteral(":/qt-project.org/scenegraph/shaders_ng/") + name + QStringLiteral(".qsb"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QShader::fromSerialized(file.readAll());
}

/// The vertex attribute format and size in bytes of a shader input of type; a zero size for a type that
/// Qt Quick's shaders do not take as vertex input.
std::pair<QRhiVertexInputAttribute::Format, quint32> vertexInput(QShaderDescription::VariableType type) {
    switch (type) {
    case QShaderDescription::Float:
        return {QRhiVertexInputAttribute::Float, 4};
    case QShaderDescription::Vec2:
        return {QRhiVertexInputAttribute::Float2, 8};
    case QShaderDescription::Vec3:
        return {QRhiVertexInputAttribute::Float3, 12};
    case QShaderDescription::Vec4:
        return {QRhiVertexInputAttribute::Float4, 16};
    default:
        return {QRhiVertexInputAttribute::Float, 0};
    }
}

#ifdef _WIN32
/// Why the system's compiler rejects shader, found without a device; empty when it compiles, or when
/// the shader carries Direct3D bytecode and needs no compiling.
QString hlslComplaint(const QShader &shader, const char *target) {
    const QShaderVersion shaderModel5(50);
    if (shader.availableShaders().contains(QShaderKey(QShader::DxbcShader, shaderModel5)))
        return {};
    const QShaderCode code = shader.shader(QShaderKey(QShader::HlslShader, shaderModel5));
    const QByteArray &source = code.shader();
    return QString::fromStdString(win::hlslCompileError(std::string_view(source.constData(), source.size()),
                                                        code.entryPoint().constData(), target))
        .simplified();
}
#endif

/// Builds in rhi the pipeline that Qt Quick draws flat-coloured rectangles with, as it would for a
/// window: the step where a driver compiles Qt Quick's shaders. Why it could not, or an empty text.
QString buildQuickPipeline(QRhi &rhi, const QShader &vertex, const QShader &fragment) {
    std::unique_ptr<QRhiTexture> texture(
        rhi.newTexture(QRhiTexture::RGBA8, QSize(16, 16), 1, QRhiTexture::RenderTarget));
    if (!texture->create())
        return QStringLiteral("could not make a texture to draw into");
    std::unique_ptr<QRhiTextureRenderTarget> target(
        rhi.newTextureRenderTarget(QRhiTextureRenderTargetDescription(QRhiColorAttachment(texture.get()))));
    std::unique_ptr<QRhiRenderPassDescriptor> pass(target->newCompatibleRenderPassDescriptor());
    target->setRenderPassDescriptor(pass.get());
    if (!target->create())
        return QStringLiteral("could not make a target to draw into");

    // The vertex inputs and uniform blocks exactly as the shaders declare them, since drivers check the
    // pipeline's layout against the compiled shaders.
    QVarLengthArray<QRhiVertexInputAttribute, 4> attributes;
    quint32 stride = 0;
    for (const auto &input : vertex.description().inputVariables()) {
        const auto [format, size] = vertexInput(input.type);
        if (size == 0)
            return QStringLiteral("met a vertex input it cannot describe");
        attributes.append(QRhiVertexInputAttribute(0, input.location, format, stride));
        stride += size;
    }
    QRhiVertexInputLayout layout;
    layout.setBindings({QRhiVertexInputBinding(stride)});
    layout.setAttributes(attributes.cbegin(), attributes.cend());

    struct Block {
        int size = 0;
        QRhiShaderResourceBinding::StageFlags stages;
    };
    std::map<int, Block> blocks;
    const std::pair<const QShader *, QRhiShaderResourceBinding::StageFlag> stages[] = {
        {&vertex, QRhiShaderResourceBinding::VertexStage},
        {&fragment, QRhiShaderResourceBinding::FragmentStage}};
    for (const auto &[shader, stage] : stages) {
        for (const auto &uniform : shader->description().uniformBlocks()) {
            Block &block = blocks[uniform.binding];
            block.size = std::max(block.size, uniform.size);
            block.stages |= stage;
        }
    }
    std::vector<std::unique_ptr<QRhiBuffer>> buffers;
    QVarLengthArray<QRhiShaderResourceBinding, 4> bindings;
    for (const auto &[binding, block] : blocks) {
        buffers.emplace_back(rhi.newBuffer(QRhiBuffer::Dynamic, QRhiBuffer::UniformBuffer, block.size));
        if (!buffers.back()->create())
            return QStringLiteral("could not make a uniform buffer");
        bindings.append(
            QRhiShaderResourceBinding::uniformBuffer(binding, block.stages, buffers.back().get()));
    }
    std::unique_ptr<QRhiShaderResourceBindings> resources(rhi.newShaderResourceBindings());
    resources->setBindings(bindings.cbegin(), bindings.cend());
    if (!resources->create())
        return QStringLiteral("could not bind the shaders' uniform buffers");

    std::unique_ptr<QRhiGraphicsPipeline> pipeline(rhi.newGraphicsPipeline());
    pipeline->setShaderStages({{QRhiShaderStage::Vertex, vertex}, {QRhiShaderStage::Fragment, fragment}});
    pipeline->setVertexInputLayout(layout);
    pipeline->setShaderResourceBindings(resources.get());
    pipeline->setRenderPassDescriptor(pass.get());
    if (!pipeline->create())
        return QStringLiteral("could not build a pipeline from Qt Quick's shaders");
    return {};
}

/// Qt Quick's shaders for flat-coloured rectangles, or why they could not be read.
struct QuickShaders {
    QShader vertex = quickShader(QStringLiteral("flatcolor.vert"));
    QShader fragment = quickShader(QStringLiteral("flatcolor.frag"));

    QString failure() const {
        return vertex.isValid() && fragment.isValid() ? QString()
                                                      : QStringLiteral("could not read Qt Quick's shaders");
    }
};

/// What trying one back end on the trying thread found.
struct Trial {
    const BackEnd *backEnd = nullptr;
    /// Why it cannot draw; empty when it can, or may once the application's thread has finished it.
    QString failure;
    qint64 milliseconds = 0;
    /// An OpenGL context could be made in this format: a surface and a pipeline are still to come.
    std::optional<QSurfaceFormat> openGlFormat;
};

#ifdef _WIN32
/// Makes a Direct3D 11 device and builds Qt Quick's pipeline with it; why that failed, or an empty text.
/// Any thread may do it.
QString tryDirect3D11() {
    const QuickShaders shaders;
    if (QString failure = shaders.failure(); !failure.isEmpty())
        return failure;
    // A compiler that rejects the shaders is found out quickly; a device is costly to make.
    for (const auto &[shader, target] :
         {std::pair{&shaders.vertex, "vs_5_0"}, std::pair{&shaders.fragment, "ps_5_0"}}) {
        const QString complaint = hlslComplaint(*shader, target);
        if (!complaint.isEmpty())
            return QStringLiteral("could not compile Qt Quick's shaders (") + complaint + QLatin1Char(')');
    }
    QRhiD3D11InitParams params;
    const std::unique_ptr<QRhi> rhi(QRhi::create(QRhi::D3D11, &params));
    if (!rhi)
        return QStringLiteral("could not make a device");
    return buildQuickPipeline(*rhi, shaders.vertex, shaders.fragment);
}
#endif

/// Tries the back ends in order on the calling thread, as far as a thread other than the application's
/// may: up to the first that draws, or for OpenGL up to its context, which loads the driver (the costly
/// part). Each trial in order, the last being the one that went through, if one did.
std::vector<Trial> tryBackEnds() {
    std::vector<Trial> trials;
    QElapsedTimer clock;
    for (const BackEnd &backEnd : kBackEnds) {
        clock.start();
        Trial &trial = trials.emplace_back(Trial{&backEnd});
        const FirstWarning warning;
        if (backEnd.implementation == QRhi::OpenGLES2) {
            QOpenGLContext context;
            if (context.create())
                trial.openGlFormat = context.format();
            else
                trial.failure = QStringLiteral("could not make a device");
        }
#ifdef _WIN32
        if (backEnd.implementation == QRhi::D3D11)
            trial.failure = tryDirect3D11();
#endif
        if (!trial.failure.isEmpty())
            trial.failure = warning.explain(trial.failure);
        trial.milliseconds = clock.elapsed();
        if (trial.failure.isEmpty())
            break;
    }
    return trials;
}

/// Makes an OpenGL device in format, on a surface of the application's thread, and builds Qt Quick's
/// pipeline with it; why that failed, or an empty text.
QString finishOpenGl(const QSurfaceFormat &format) {
    const QuickShaders shaders;
    if (QString failure = shaders.failure(); !failure.isEmpty())
        return failure;
    // Declared before the device, which draws into it until it is destroyed.
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    if (!surface.isValid())
        return QStringLiteral("could not make a surface");
    QRhiGles2InitParams params;
    params.format = format;
    params.fallbackSurface = &surface;
    const std::unique_ptr<QRhi> rhi(QRhi::create(QRhi::OpenGLES2, &params));
    if (!rhi)
        return QStringLiteral("could not make a device");
    return buildQuickPipeline(*rhi, shaders.vertex, shaders.fragment);
}

/// The back end that Qt's own environment variables name, or nothing.
std::optional<QString> namedByQt() {
    for (const char *variable : {"QSG_RHI_BACKEND", "QT_QUICK_BACKEND"}) {
        if (qEnvironmentVariableIsSet(variable))
            return QStringLiteral("Drawing with the graphics back end that %1 names: %2")
                .arg(QLatin1StringView(variable), qEnvironmentVariable(variable));
    }
    return std::nullopt;
}

} // namespace

struct GraphicsApiChoice::Trying {
    QElapsedTimer clock;
    std::optional<QString> namedByQt = platform::namedByQt();
    QFuture<std::vector<Trial>> trials;
    bool applied = false;
};

GraphicsApiChoice::GraphicsApiChoice() : m_trying(std::make_unique<Trying>()) {
    m_trying->clock.start();
    if (m_trying->namedByQt)
        return;
    // Put in place here, on the application's thread, before any other handler can come after it.
    FirstWarning::install();
    // On a thread of Qt's pool, which lives on after it, as the launcher's other background work does.
    m_trying->trials = QtConcurrent::run(tryBackEnds);
}

GraphicsApiChoice::~GraphicsApiChoice() {
    m_trying->trials.waitForFinished();
}

QString GraphicsApiChoice::apply() {
    if (m_trying->applied)
        return {};
    m_trying->applied = true;
    if (m_trying->namedByQt)
        return *m_trying->namedByQt;

    QElapsedTimer waiting;
    waiting.start();
    std::vector<Trial> trials = m_trying->trials.result();
    Trial &last = trials.back();
    if (last.openGlFormat) {
        QElapsedTimer clock;
        clock.start();
        const FirstWarning warning;
        if (const QString failure = finishOpenGl(*last.openGlFormat); !failure.isEmpty())
            last.failure = warning.explain(failure);
        last.milliseconds += clock.elapsed();
    }
    const qint64 waited = waiting.elapsed();

    QStringList line{QStringLiteral("Drawing with Qt's software renderer")};
    if (last.failure.isEmpty()) {
        QQuickWindow::setGraphicsApi(last.backEnd->api);
        line.first() = QStringLiteral("Drawing with ") + last.backEnd->name;
    } else {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    for (const Trial &trial : trials) {
        if (!trial.failure.isEmpty())
            line.append(QStringLiteral("%1 %2 after %3 ms")
                            .arg(trial.backEnd->name, trial.failure)
                            .arg(trial.milliseconds));
    }
    // The times tell, in a player's log, what the trying adds to the first frame: the window's thread
    // waited only for the part that its own work did not cover.
    line.append(QStringLiteral("chosen in %1 ms, of which the window waited %2 ms")
                    .arg(m_trying->clock.elapsed())
                    .arg(waited));
    return line.join(QStringLiteral("; "));
}

} // namespace kelvra::platform
