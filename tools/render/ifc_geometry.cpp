/*
 * Turns IFC STEP text into one triangle mesh per product and gives those meshes to the host's
 * objects by GUID. ReadIfcShapesFromText parses with IFC++'s ReaderSTEP and runs the geometry
 * converter. For each product it then takes the body representations and appends their
 * retriangulated Carve mesh sets, placed by the product's transform, to a sim::Mesh. Most faults
 * are collected rather than fatal: exceptions for one product, products without triangles and
 * IFC++'s own complaints become lines in Problems. Only a read failure or a file with no drawable
 * product returns false. AttachShapes then hands meshes to objects with matching GUIDs and counts
 * what did not pair up.
 */
#include "ifc_geometry.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <unordered_map>

#include <ifcpp/geometry/Carve/GeometryConverter.h>
#include <ifcpp/IFC4/include/IfcFeatureElementSubtraction.h>
#include <ifcpp/IFC4/include/IfcGloballyUniqueId.h>
#include <ifcpp/IFC4/include/IfcLabel.h>
#include <ifcpp/IFC4/include/IfcProduct.h>
#include <ifcpp/IFC4/include/IfcRepresentation.h>
#include <ifcpp/model/BuildingModel.h>
#include <ifcpp/reader/ReaderSTEP.h>

#include "ifc_text.h"
#include "model_text.h"
#include "sim/utf.h"

namespace render {

namespace {

using ifctools::Utf8;

// Lowercases ASCII letters so representation identifiers compare without regard to case.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What IFC++ complains about while it reads and converts: the first few, and how many.
struct Complaints {
  // Holds at most five complaint texts.
  std::vector<std::string> First;
  // Counts every problem message, including those whose text was not kept.
  size_t Count = 0;
  // A static function so it can be passed as a plain callback; self is the Complaints given with
  // it to setMessageCallBack.
  static void On(void* self, shared_ptr<StatusCallback::Message> m) {
    auto* me = static_cast<Complaints*>(self);
    if (!ifctools::IsProblem(m)) return;
    // Count grows for each problem, but text is kept only while it was below five, so the sixth
    // and later are only counted.
    if (me->Count++ >= 5) return;
    std::string text = Utf8(m->m_message_text);
    // A message without text falls back to the id of its entity, if it has one.
    if (text.empty() && m->m_entity) text = "entity #" + std::to_string(m->m_entity->m_entity_id);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    me->First.push_back(text);
  }
};

// The representations that show the body: "Body" ones when there are any, else all but the
// bounding boxes, footprints and axes that a product may carry beside its body.
std::vector<const RepresentationData*> BodyRepresentations(const ProductShapeData& product) {
  // body gets "Body" representations; other gets everything else except box, footprint and axis,
  // including those with no identifier at all.
  std::vector<const RepresentationData*> body, other;
  for (const auto& representation : product.m_vec_representations) {
    if (!representation) continue;
    std::string identifier;
    // An expired IFC link or a missing identifier leaves identifier empty, which puts the
    // representation in other.
    if (auto ifc = representation->m_ifc_representation.lock(); ifc && ifc->m_RepresentationIdentifier)
      identifier = Lower(Utf8(ifc->m_RepresentationIdentifier->m_value));
    if (identifier == "body") body.push_back(representation.get());
    else if (identifier != "box" && identifier != "footprint" && identifier != "axis") other.push_back(representation.get());
  }
  // For example, Body plus Axis yields just Body; Axis plus an unnamed one yields the unnamed one.
  return body.empty() ? other : body;
}

// Appends a Carve mesh set's faces as triangles, placed by the product's transform.
void AppendMeshSet(carve::mesh::MeshSet<3>& meshset, const carve::math::Matrix& place, sim::Mesh& out) {
  // An empty set adds nothing; this also keeps &vertex_storage[0] below from indexing an empty
  // container.
  if (meshset.vertex_storage.empty()) return;
  // Indices are offset past the points already in out: with 10 points there, this set's vertex 3
  // becomes point 13.
  const auto base = static_cast<uint32_t>(out.PointCount());
  for (const auto& vertex : meshset.vertex_storage) {
    // Each vertex is moved into model coordinates by the product's placement before it is stored.
    const carve::geom::vector<3> p = place * vertex.v;
    out.Points.insert(out.Points.end(), {p.x, p.y, p.z});
  }
  // Edges point at vertices; subtracting the first vertex's address turns such a pointer into its
  // index in vertex_storage.
  const carve::mesh::Vertex<3>* first = &meshset.vertex_storage[0];
  const size_t count = meshset.vertex_storage.size();
  std::vector<uint32_t> corners;
  for (carve::mesh::Mesh<3>* mesh : meshset.meshes) {
    if (!mesh) continue;
    for (carve::mesh::Face<3>* face : mesh->faces) {
      if (!face || !face->edge) continue;
      corners.clear();
      carve::mesh::Edge<3>* e = face->edge;
      bool broken = false;
      // The walk follows next pointers for n_edges steps, capped at 100000 so a malformed ring
      // cannot run for too long.
      for (size_t k = 0; k < face->n_edges && k < 100000; ++k, e = e->next) {
        if (!e || !e->vert) {
          broken = true;
          break;
        }
        const ptrdiff_t index = e->vert - first;
        // A corner that is not in this set's storage marks the whole face broken, and the face is
        // skipped.
        if (index < 0 || static_cast<size_t>(index) >= count) {
          broken = true;
          break;
        }
        corners.push_back(base + static_cast<uint32_t>(index));
      }
      // Fewer than three corners make no area. For a quad 0,1,2,3 the fan below yields the
      // triangles (0,1,2) and (0,2,3).
      if (broken || corners.size() < 3) continue;
      // A fan: the converter has already cut faces into triangles where it could.
      for (size_t k = 1; k + 1 < corners.size(); ++k)
        out.Triangles.insert(out.Triangles.end(), {corners[0], corners[k], corners[k + 1]});
    }
  }
}

}  // namespace

bool ReadIfcShapesFromText(const std::string& stepText, IfcShapes& shapes, std::string& error) {
  // The output is cleared first, so nothing from an earlier call remains, even when this call
  // fails.
  shapes = IfcShapes();
  auto model = make_shared<BuildingModel>();
  Complaints complaints;
  size_t failed = 0, empty = 0;
  std::vector<std::string> emptyExamples;
  try {
    ReaderSTEP reader;
    // The reader and the converter report into the same Complaints, so Count covers both stages.
    reader.setMessageCallBack(&complaints, &Complaints::On);
    std::string content = stepText;  // the reader edits its input
    reader.loadModelFromString(content, model);
    // No entity at all means the text was not understood; the first complaint, if any, explains
    // why.
    if (model->getMapIfcEntities().empty()) {
      error = "IFC++ read no entity" + (complaints.First.empty() ? std::string() : ": " + complaints.First.front());
      return false;
    }
    GeometryConverter converter(model);
    converter.setMessageCallBack(&complaints, &Complaints::On);
    converter.convertGeometry();

    // Products in the order of their entity ids (the map's order), which keeps runs alike.
    for (auto& [id, product] : converter.getShapeInputData()) {
      if (!product) continue;
      auto definition = product->m_ifc_object_definition.lock();
      auto ifcProduct = std::dynamic_pointer_cast<IfcProduct>(definition);
      if (!ifcProduct || !ifcProduct->m_Representation) continue;
      // Openings and other subtraction features are cut from other elements and are not drawn on
      // their own.
      if (std::dynamic_pointer_cast<IfcFeatureElementSubtraction>(ifcProduct)) continue;
      IfcShape shape;
      shape.Guid = ifcProduct->m_GlobalId ? Utf8(ifcProduct->m_GlobalId->m_value) : std::string();
      shape.IfcClass = ifcProduct->className();
      shape.Mesh = std::make_shared<sim::Mesh>();
      // This inner try keeps one product's failure from stopping the loop; the product is reported
      // and left out.
      try {
        const carve::math::Matrix place = product->getTransform();
        for (const RepresentationData* representation : BodyRepresentations(*product)) {
          for (const auto& item : representation->m_vec_item_data) {
            if (!item) continue;
            // Both closed and open mesh sets of each item are drawn.
            for (auto* sets : {&item->m_meshsets, &item->m_meshsets_open}) {
              for (auto& meshset : *sets) {
                if (!meshset) continue;
                // Retriangulation comes before AppendMeshSet, whose fan relies on faces already
                // being triangles where possible.
                CSG_Adapter::retriangulateMeshSet(meshset);
                AppendMeshSet(*meshset, place, *shape.Mesh);
              }
            }
          }
        }
      } catch (const std::exception& e) {
        // Problem lines read like "#123 IfcWall <guid>: its shape cannot be made (...)".
        ++failed;
        shapes.Problems.push_back("#" + std::to_string(id) + " " + shape.IfcClass + " " + shape.Guid +
                                  ": its shape cannot be made (" + e.what() + "), not drawn");
        continue;
      } catch (...) {
        ++failed;
        shapes.Problems.push_back("#" + std::to_string(id) + " " + shape.IfcClass + " " + shape.Guid +
                                  ": its shape cannot be made, not drawn");
        continue;
      }
      if (shape.Mesh->Triangles.empty()) {
        // Every empty product is counted, but only the first five are named.
        if (++empty <= 5) emptyExamples.push_back("#" + std::to_string(id) + " " + shape.IfcClass);
        continue;
      }
      shapes.Shapes.push_back(std::move(shape));
    }
  } catch (const std::exception& e) {
    // An exception outside the per-product try fails the whole read; shapes may already hold some
    // products.
    error = std::string("IFC++ could not read the file: ") + e.what();
    return false;
  } catch (...) {
    error = "IFC++ could not read the file";
    return false;
  }
  if (empty) {
    std::string examples;
    for (const std::string& e : emptyExamples) examples += (examples.empty() ? "" : ", ") + e;
    // With 7 empty products, five examples are listed and ", ..." marks the two left out.
    shapes.Problems.push_back(std::to_string(empty) + " products have a representation but no faces (" + examples +
                              (empty > emptyExamples.size() ? ", ..." : "") + "), not drawn");
  }
  if (complaints.Count) {
    std::string first;
    for (const std::string& c : complaints.First) first += (first.empty() ? "" : "; ") + c;
    // With Count 8, the five kept texts are joined by "; " and followed by "; ...".
    shapes.Problems.push_back("IFC++ reported " + std::to_string(complaints.Count) + " faults: " + first +
                              (complaints.Count > complaints.First.size() ? "; ..." : ""));
  }
  if (shapes.Shapes.empty()) {
    // Problems are kept even when this returns false, so callers can still show them.
    error = "no product of the file has a shape that can be drawn";
    return false;
  }
  return true;
}

bool ReadIfcShapes(const std::string& path, IfcShapes& shapes, std::string& error) {
  std::string text;
  if (!ifctools::ReadTextFile(path, text, error)) return false;
  // Only parse errors get the path added here; ReadTextFile writes its own error.
  if (!ReadIfcShapesFromText(text, shapes, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

AttachCount AttachShapes(std::vector<sim::Object>& objects, const IfcShapes& shapes) {
  AttachCount count;
  std::unordered_map<std::string, const IfcShape*> byGuid;
  for (const IfcShape& shape : shapes.Shapes)
    if (!shape.Guid.empty()) byGuid.emplace(shape.Guid, &shape);
  std::unordered_map<std::string, bool> used;
  for (sim::Object& o : objects) {
    // Objects without a GUID are neither attached nor counted.
    if (!o.Guid) continue;
    const std::string guid = sim::Utf16ToUtf8(*o.Guid);
    const auto found = byGuid.find(guid);
    if (found == byGuid.end()) {
      // NoShape counts only objects with geometry that have no shape yet.
      if (o.HasGeometry && !o.Shape) ++count.NoShape;
      continue;
    }
    // A matched object gets this shape's mesh, replacing any shape it already had.
    o.Shape = found->second->Mesh;
    used[guid] = true;
    ++count.Attached;
  }
  for (const auto& [guid, shape] : byGuid)
    if (!used.count(guid)) ++count.UnknownGuid;
  return count;
}

}  // namespace render
