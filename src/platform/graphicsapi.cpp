#include "graphicsapi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QOffscreenSurface>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <QThread>
#include <QVarLengthArray>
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

/// Keeps the first warning that Qt prints on this thread while it is installed, after passing it on:
/// the graphics back ends say only there why they failed (a shader that does not compile, a context
/// that cannot be made). One at a time; its state is static, since another thread may be inside the
/// handler when it goes.
class FirstWarning {
public:
    FirstWarning() {
        std::lock_guard lock(s_mutex);
        s_thread = QThread::currentThread();
        s_text.clear();
        s_previous = qInstallMessageHandler(&FirstWarning::handle);
    }
    ~FirstWarning() {
        qInstallMessageHandler(s_previous);
        std::lock_guard lock(s_mutex);
        s_thread = nullptr;
    }
    FirstWarning(const FirstWarning &) = delete;
    FirstWarning &operator=(const FirstWarning &) = delete;

    QString text() const {
        std::lock_guard lock(s_mutex);
        return s_text;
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

/// Makes a device of backEnd and builds Qt Quick's pipeline with it; why that failed, or an empty text.
QString tryBackEnd(const BackEnd &backEnd) {
    const QShader vertex = quickShader(QStringLiteral("flatcolor.vert"));
    const QShader fragment = quickShader(QStringLiteral("flatcolor.frag"));
    if (!vertex.isValid() || !fragment.isValid())
        return QStringLiteral("could not read Qt Quick's shaders");
    // Declared before the device, which draws into it until it is destroyed.
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QRhi> rhi;
    if (backEnd.implementation == QRhi::OpenGLES2) {
        QRhiGles2InitParams params;
        surface.reset(QRhiGles2InitParams::newFallbackSurface());
        params.fallbackSurface = surface.get();
        rhi.reset(QRhi::create(QRhi::OpenGLES2, &params));
    }
#ifdef _WIN32
    if (backEnd.implementation == QRhi::D3D11) {
        // A compiler that rejects the shaders is found out quickly; a device is costly to make.
        for (const auto &[shader, target] : {std::pair{&vertex, "vs_5_0"}, std::pair{&fragment, "ps_5_0"}}) {
            const QString complaint = hlslComplaint(*shader, target);
            if (!complaint.isEmpty())
                return QStringLiteral("could not compile Qt Quick's shaders (") + complaint +
                       QLatin1Char(')');
        }
        QRhiD3D11InitParams params;
        rhi.reset(QRhi::create(QRhi::D3D11, &params));
    }
#endif
    if (!rhi)
        return QStringLiteral("could not make a device");
    return buildQuickPipeline(*rhi, vertex, fragment);
}

} // namespace

QString chooseGraphicsApi() {
    for (const char *variable : {"QSG_RHI_BACKEND", "QT_QUICK_BACKEND"}) {
        if (qEnvironmentVariableIsSet(variable))
            return QStringLiteral("Drawing with the graphics back end that %1 names: %2")
                .arg(QLatin1StringView(variable), qEnvironmentVariable(variable));
    }
    QElapsedTimer clock;
    clock.start();
    QStringList line{QStringLiteral("Drawing with Qt's software renderer")};
    // The times tell, in a player's log, what the trying adds to the first frame.
    const auto finish = [&line, &clock] {
        line.append(QStringLiteral("chosen in %1 ms").arg(clock.elapsed()));
        return line.join(QStringLiteral("; "));
    };
    for (const BackEnd &backEnd : kBackEnds) {
        const qint64 started = clock.elapsed();
        QString failure;
        {
            const FirstWarning warning;
            failure = tryBackEnd(backEnd);
            if (!failure.isEmpty() && !warning.text().isEmpty())
                failure += QStringLiteral(" (") + warning.text() + QLatin1Char(')');
        }
        if (failure.isEmpty()) {
            QQuickWindow::setGraphicsApi(backEnd.api);
            line.first() = QStringLiteral("Drawing with ") + backEnd.name;
            return finish();
        }
        line.append(
            QStringLiteral("%1 %2 after %3 ms").arg(backEnd.name, failure).arg(clock.elapsed() - started));
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return finish();
}

} // namespace kelvra::platform
