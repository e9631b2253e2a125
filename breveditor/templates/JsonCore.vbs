Const JSON_OBJECT = 0
Const JSON_ARRAY = 1

' Brevanto script templates: the JSON helpers that project programs and control
' scripts share.
' Members are declared one per line; Eval, Escape, Join of dictionary keys, Set on a
' dictionary item and string ordering are not relied on, and AscW is optional, so the
' same text runs under every VBScript engine the suite meets.

' A JSON object or array over a dictionary.
Class jsCore
    Public Collection
    Public Count
    Public QuotedVars
    Public Kind ' 0 = object, 1 = array

    Private Sub Class_Initialize
        Set Collection = CreateObject("Scripting.Dictionary")
        QuotedVars = True
        Count = 0
        Kind = JSON_OBJECT
    End Sub

    Private Sub Class_Terminate
        Set Collection = Nothing
    End Sub

    ' A Null key reads the last automatic entry.
    Public Default Property Get Pair(p)
        Dim key
        key = p
        If IsNull(key) Then key = Count - 1
        If IsObject(Collection(key)) Then
            Set Pair = Collection(key)
        Else
            Pair = Collection(key)
        End If
    End Property

    ' A Null key takes the next automatic key.
    Public Property Let Pair(p, v)
        Dim key
        key = p
        If IsNull(key) Then
            key = Count
            Count = Count + 1
        End If
        Collection(key) = v
    End Property

    Public Property Set Pair(p, v)
        Dim key
        key = p
        If Not IsJsCore(v) Then
            Err.Raise 13, "class: class", "Error: '" & TypeName(v) & "'"
        End If
        If IsNull(key) Then
            key = Count
            Count = Count + 1
        End If
        ' Add, not Set Collection(key): not every dictionary takes an object that way.
        If Collection.Exists(key) Then Collection.Remove key
        Collection.Add key, v
    End Property

    Public Sub Clean
        Collection.RemoveAll
        Count = 0
    End Sub

    Public Sub Remove(vProp)
        Collection.Remove vProp
    End Sub

    Public Function jsEncode(str)
        Dim i, c, code, out
        out = ""
        For i = 1 To Len(str)
            c = Mid(str, i, 1)
            code = JsCharCode(c)
            Select Case code
                Case 8
                    out = out & "\b"
                Case 9
                    out = out & "\t"
                Case 10
                    out = out & "\n"
                Case 12
                    out = out & "\f"
                Case 13
                    out = out & "\r"
                Case 34
                    out = out & "\"""
                Case 47
                    out = out & "\/"
                Case 92
                    out = out & "\\"
                Case -1
                    out = out & c
                Case Else
                    If code < 32 Or code >= 127 Then
                        out = out & "\u" & Right("000" & Hex(code), 4)
                    Else
                        out = out & c
                    End If
            End Select
        Next
        jsEncode = out
    End Function

    Public Function toJSON(vPair)
        Dim out, first, key
        Select Case VarType(vPair)
            Case 0, 1
                out = "null"
            Case 7
                out = """" & CStr(vPair) & """"
            Case 8
                out = """" & JsonText(vPair) & """"
            Case 9
                first = True
                If vPair.Kind = JSON_ARRAY Then
                    out = "["
                Else
                    out = "{"
                End If
                For Each key In vPair.Collection
                    If first Then
                        first = False
                    Else
                        out = out & ","
                    End If
                    If vPair.Kind = JSON_ARRAY Then
                        out = out & toJSON(vPair.Pair(key))
                    ElseIf QuotedVars Then
                        out = out & """" & JsonText(key) & """:" & toJSON(vPair.Pair(key))
                    Else
                        out = out & key & ":" & toJSON(vPair.Pair(key))
                    End If
                Next
                If vPair.Kind = JSON_ARRAY Then
                    out = out & "]"
                Else
                    out = out & "}"
                End If
            Case 11
                If vPair Then
                    out = "true"
                Else
                    out = "false"
                End If
            Case 12, 8192, 8204
                out = RenderArray(vPair)
            Case Else
                out = Replace(CStr(vPair), ",", ".")
        End Select
        toJSON = out
    End Function

    ' Nested bracketed lists, one level per dimension.
    Public Function RenderArray(arr)
        Dim dims, idx, probe
        dims = 0
        On Error Resume Next
        Do
            probe = UBound(arr, dims + 1)
            If Err.Number <> 0 Then Exit Do
            dims = dims + 1
        Loop
        Err.Clear
        On Error GoTo 0
        If dims = 0 Then
            RenderArray = "[]"
            Exit Function
        End If
        ReDim idx(dims - 1)
        RenderArray = RenderLevel(arr, idx, 0, dims)
    End Function

    Private Function RenderLevel(arr, idx, level, dims)
        Dim i, out
        out = "["
        For i = LBound(arr, level + 1) To UBound(arr, level + 1)
            If i > LBound(arr, level + 1) Then out = out & ","
            idx(level) = i
            If level + 1 < dims Then
                out = out & RenderLevel(arr, idx, level + 1, dims)
            Else
                out = out & toJSON(ArrayItem(arr, idx, dims))
            End If
        Next
        RenderLevel = out & "]"
    End Function

    Private Function ArrayItem(arr, idx, dims)
        Select Case dims
            Case 1
                ArrayItem = arr(idx(0))
            Case 2
                ArrayItem = arr(idx(0), idx(1))
            Case 3
                ArrayItem = arr(idx(0), idx(1), idx(2))
            Case 4
                ArrayItem = arr(idx(0), idx(1), idx(2), idx(3))
            Case Else
                Err.Raise 9, "class: class", "Error: more than 4 array dimensions"
        End Select
    End Function

    Public Function jsString
        jsString = toJSON(Me)
    End Function

    ' To an ASP response when there is one, else through the scripting host.
    Public Sub Flush
        Dim text
        text = jsString
        On Error Resume Next
        Response.Write text
        If Err.Number <> 0 Then
            Err.Clear
            WScript.Echo text
        End If
        Err.Clear
    End Sub

    Public Function Clone
        Set Clone = CloneCore(Me)
    End Function

    Private Function CloneCore(core)
        Dim copy, key
        Set copy = New jsCore
        copy.Kind = core.Kind
        copy.QuotedVars = core.QuotedVars
        For Each key In core.Collection
            If IsObject(core.Pair(key)) Then
                Set copy.Pair(key) = CloneCore(core.Pair(key))
            Else
                copy.Pair(key) = core.Pair(key)
            End If
        Next
        copy.Count = core.Count
        Set CloneCore = copy
    End Function
End Class

' A text as it goes between the double quotes of a JSON string: quotes, backslashes and
' control characters escaped (inch marks, Windows paths and line breaks arrive whole).
' Characters beyond ASCII are valid JSON as they are.
' Every key and text of a reply passes here, and each built-in call is dear under Wine when
' several requests run their engines at once: one pattern test lets most texts through as
' they are, and the replacements run only for a text that needs them.
Dim JsonSpecials, JsonControls
Set JsonSpecials = JsonPattern("[\x00-\x1F""\\]")

Function JsonText(val)
    Dim s, i
    ' Null and Empty give "", as CStr would give the text of anything else.
    s = "" & val
    If Not JsonSpecials.Test(s) Then
        JsonText = s
        Exit Function
    End If
    s = Replace(s, "\", "\\")
    s = Replace(s, """", "\""")
    s = Replace(s, vbCr, "\r")
    s = Replace(s, vbLf, "\n")
    s = Replace(s, vbTab, "\t")
    s = Replace(s, Chr(8), "\b")
    s = Replace(s, Chr(12), "\f")
    If IsEmpty(JsonControls) Then Set JsonControls = JsonPattern("[\x00-\x1F]")
    If JsonControls.Test(s) Then
        For i = 0 To 31
            If InStr(s, Chr(i)) > 0 Then s = Replace(s, Chr(i), "\u00" & Right("0" & Hex(i), 2))
        Next
    End If
    JsonText = s
End Function

Function JsonPattern(p)
    Dim re
    Set re = New RegExp
    re.Pattern = p
    Set JsonPattern = re
End Function

' The character's UTF-16 code; -1 beyond ASCII where the engine has no AscW
' (such characters are valid JSON as they are).
Function JsCharCode(c)
    Dim code
    On Error Resume Next
    code = AscW(c) And 65535
    If Err.Number <> 0 Then
        Err.Clear
        code = Asc(c)
        If code < 0 Or code > 127 Then
            code = -1
        ElseIf Chr(code) <> c Then
            code = -1
        End If
    End If
    JsCharCode = code
End Function

' TypeName of a class instance is not the class name everywhere: ask for jsCore's members.
Function IsJsCore(v)
    Dim kind
    IsJsCore = False
    If Not IsObject(v) Then Exit Function
    If v Is Nothing Then Exit Function
    On Error Resume Next
    kind = v.Kind
    Set kind = v.Collection
    If Err.Number = 0 Then IsJsCore = True
    Err.Clear
End Function

Function jsObject
    Set jsObject = New jsCore
    jsObject.Kind = JSON_OBJECT
End Function

Function jsArray
    Set jsArray = New jsCore
    jsArray.Kind = JSON_ARRAY
End Function

Function toJSON(val)
    Dim core
    Set core = New jsCore
    toJSON = core.toJSON(val)
End Function

' A JSON text carried inside a JSON string.
Function toStr(val)
    toStr = JsonText(toJSON(val))
End Function

' Every row of an ADO query as an object keyed by column name.
Function QueryToJSON(dbc, sql)
    Dim rs, rows, row, field
    Set rs = dbc.Execute(sql)
    Set rows = jsArray()
    Do While Not (rs.EOF Or rs.BOF)
        Set row = jsObject()
        For Each field In rs.Fields
            row.Pair(field.Name) = field.Value
        Next
        Set rows.Pair(Null) = row
        rs.MoveNext
    Loop
    Set QueryToJSON = rows
End Function

