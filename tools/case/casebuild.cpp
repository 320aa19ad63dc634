// Case builder (placeholder until the builder lands).
namespace rivora::casebuild {}
